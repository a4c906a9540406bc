import type { ProgressRecord } from './progressRecord';

export interface FooterMetric {
  label: string;
  value: string;
}

export interface FooterView {
  percent: number;
  metrics: [FooterMetric, FooterMetric, FooterMetric];
  currentFileBar: number;
  totalBar: number;
}

/** The footer's display rules: the record's values show only while patching or once complete. */
export function footerView(progress: ProgressRecord, flags: { patchBusy: boolean; repacking: boolean }): FooterView {
  const complete = progress.totalPercent >= 100;
  const showRecord = flags.patchBusy || complete;
  return {
    percent: progress.totalPercent,
    metrics: [
      { label: flags.repacking ? 'Repack' : 'Download', value: showRecord ? progress.currentSize : 'Not patching' },
      { label: 'Current file', value: showRecord ? progress.currentFile : 'Waiting to start' },
      { label: 'Transfer', value: showRecord ? progress.speed : 'Idle' },
    ],
    currentFileBar: complete ? 100 : Math.min(progress.currentFilePercent, 100),
    totalBar: Math.min(progress.totalPercent, 100),
  };
}
