import type { ProgressMode } from '../progress/progressEvents';

/** A flow whose launcher command may patch or repack the client: a game start, a repack, an automatic download. */
export type JobKind = 'start' | 'repack' | 'download';

/**
 * One flow's command while it runs: it joins the page's running jobs when the command is called and
 * leaves them when the command answers or fails, whatever its progress events said meanwhile. The
 * buttons follow the running jobs alone; each job is its own object, so a flow removes only itself.
 */
export interface RunningJob {
  readonly kind: JobKind;
}

const DRAWING_MODE: Record<JobKind, ProgressMode> = { start: 'patch', download: 'patch', repack: 'manual' };

/**
 * The mode the patch events are drawn in. The launcher runs one download, patch or repack per client
 * folder and refuses another meanwhile, so the events belong to the earliest job still running; a flow
 * begun beside it never changes how they are drawn.
 */
export function drawingMode(jobs: readonly RunningJob[]): ProgressMode {
  return jobs.length > 0 ? DRAWING_MODE[jobs[0].kind] : 'manual';
}

/** The settings dialog's own repack runs: its button reads "Repacking...". */
export function repackRunning(jobs: readonly RunningJob[]): boolean {
  return jobs.some((job) => job.kind === 'repack');
}

/**
 * Repack is offered neither beside another repack nor beside an automatic download, which patches the
 * folder from its start. A game start may never write in the folder; while its patch does, the launcher
 * refuses the repack as busy, and the page shows that.
 */
export function repackBlocked(jobs: readonly RunningJob[]): boolean {
  return jobs.some((job) => job.kind !== 'start');
}
