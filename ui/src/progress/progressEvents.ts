import { formatSize } from './sizeFormat';
import type { ProgressRecord } from './progressRecord';

export type ProgressMode = 'manual' | 'patch';

const UPDATE_BUSY_STAGES = new Set(['checking', 'downloading', 'verifying', 'installing']);
const PATCH_BUSY_STAGES = new Set(['downloading', 'downloaded', 'applying', 'applied', 'repacking', 'repacked']);
const APPLY_STAGES = new Set(['applying', 'applied']);
const REPACK_STAGES = new Set(['repacking', 'repacked']);

function field(payload: unknown, name: string): unknown {
  return payload !== null && typeof payload === 'object' ? (payload as Record<string, unknown>)[name] : undefined;
}

function text(payload: unknown, name: string): string {
  const value = field(payload, name);
  return typeof value === 'string' ? value : '';
}

/** A count of the event; missing or null counts as 0, anything else is read as a number. */
function count(payload: unknown, name: string): number {
  const value = Number(field(payload, name) ?? 0);
  return Number.isFinite(value) ? value : 0;
}

/** "self-update-progress": whether the launcher update is still under way. */
export function updateBusyFromEvent(payload: unknown): boolean {
  return UPDATE_BUSY_STAGES.has(text(payload, 'stage'));
}

export interface PatchEventEffect {
  progress: ProgressRecord;
  patchBusy: boolean;
  repacking: boolean;
  /** The new status line, or null to keep the current one. */
  statusMessage: string | null;
}

/**
 * "game-patch-progress": a patch runs its download over 0-50 %, its apply over 50-90 % and its repack over
 * 90-100 %; a repack started by itself ("manual") runs over 0-100 %.
 */
export function patchEventEffect(payload: unknown, mode: ProgressMode): PatchEventEffect {
  const stage = text(payload, 'stage');
  const currentDownloaded = count(payload, 'currentDownloaded');
  const currentTotal = count(payload, 'currentTotal');
  const totalDownloaded = count(payload, 'totalDownloaded');
  const total = count(payload, 'total');
  const fileCount = count(payload, 'fileCount');
  const fileNumber = count(payload, 'fileIndex') + 1;

  const filePercent = currentTotal > 0 ? Math.round((currentDownloaded / currentTotal) * 100) : 0;
  const applying = APPLY_STAGES.has(stage);
  const repacking = REPACK_STAGES.has(stage);
  const ratio = total > 0 ? totalDownloaded / total : 0;
  let totalPercent: number;
  if (repacking) totalPercent = mode === 'patch' ? 90 + Math.round(ratio * 10) : Math.round(ratio * 100);
  else if (applying) totalPercent = 50 + Math.round(ratio * 40);
  else totalPercent = Math.round(ratio * 50);

  let speed: string;
  if (fileCount > 0) speed = `File ${Math.min(fileNumber, fileCount)} / ${fileCount}`;
  else speed = repacking ? 'Repacking' : applying ? 'Applying' : 'Downloading';

  const message = text(payload, 'message');
  return {
    progress: {
      totalPercent: Math.min(totalPercent, 100),
      currentFilePercent: Math.min(filePercent, 100),
      currentFile: text(payload, 'currentFile') || 'Patch file',
      currentSize: `${formatSize(currentDownloaded)} / ${formatSize(currentTotal)}`,
      speed,
    },
    patchBusy: PATCH_BUSY_STAGES.has(stage),
    repacking,
    statusMessage: message === '' ? null : message,
  };
}
