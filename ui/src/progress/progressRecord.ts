import { formatSize } from './sizeFormat';

/** What the footer's progress display shows; every preset and event replaces the whole record. */
export interface ProgressRecord {
  totalPercent: number;
  currentFilePercent: number;
  currentFile: string;
  currentSize: string;
  speed: string;
}

/** The fields of a patch status (`check_game_patches` answer) that the presets read. */
export interface PatchStatusLevels {
  fileCount?: number | null;
  currentVersion?: number | string | null;
  targetVersion?: number | string | null;
}

export const initialProgress: ProgressRecord = {
  totalPercent: 0,
  currentFilePercent: 0,
  currentFile: 'Waiting to patch',
  currentSize: '0.0 MB / 0.0 MB',
  speed: 'Idle',
};

function patchFiles(status: PatchStatusLevels): string {
  const count = status.fileCount ?? 0;
  return `${count} patch file${count === 1 ? '' : 's'}`;
}

function patchLevels(status: PatchStatusLevels): string {
  return `Patch ${status.currentVersion ?? 0} -> ${status.targetVersion ?? 0}`;
}

export const progressPresets = {
  upToDate: (): ProgressRecord => ({
    totalPercent: 100,
    currentFilePercent: 100,
    currentFile: 'No updates required',
    currentSize: 'Launcher is current',
    speed: 'Ready',
  }),
  patchAvailable: (status: PatchStatusLevels): ProgressRecord => ({
    totalPercent: 0,
    currentFilePercent: 0,
    currentFile: `${patchFiles(status)} available`,
    currentSize: patchLevels(status),
    speed: 'Ready to download',
  }),
  downloading: (status: PatchStatusLevels): ProgressRecord => ({
    totalPercent: 0,
    currentFilePercent: 0,
    currentFile: patchFiles(status),
    currentSize: patchLevels(status),
    speed: 'Downloading',
  }),
  patched: (status: PatchStatusLevels): ProgressRecord => ({
    totalPercent: 100,
    currentFilePercent: 100,
    currentFile: 'Patch applied and repacked',
    currentSize: patchLevels(status),
    speed: 'Ready',
  }),
  repackStart: (): ProgressRecord => ({
    totalPercent: 0,
    currentFilePercent: 0,
    currentFile: 'Preparing repack',
    currentSize: '',
    speed: 'Repacking',
  }),
  repackDone: (status: { bytesWritten?: number | null }): ProgressRecord => ({
    totalPercent: 100,
    currentFilePercent: 100,
    currentFile: 'Repack complete',
    currentSize: formatSize(status.bytesWritten ?? 0),
    speed: 'Ready',
  }),
};
