import type { ProgressMode } from './progressEvents';

export interface ProgressFlags {
  readonly patchBusy: boolean;
  readonly repacking: boolean;
}

/** One flow's hold on the progress display, from its start to its end. */
export interface ProgressClaim {
  readonly mode: ProgressMode;
  /** Set while the flow's command may still be running its job; the flow clears it when the command answers. */
  jobRunning: boolean;
  flags: ProgressFlags;
}

export const NOT_BUSY: ProgressFlags = { patchBusy: false, repacking: false };

/**
 * Who the patch progress events and the busy flags belong to. The launcher runs one download, patch or
 * repack at a time and refuses another meanwhile, so the events belong to the flow that claimed first.
 * A flow that claims while that flow's command still runs is a guest: it holds its own flags while it
 * runs, never changes the mode the events are drawn in, and its end leaves the holder's flags alone.
 * Once the holder's command has answered (a game start keeps its hold until its lock ends), the next
 * claim takes over, and the old holder's end clears nothing of it. Single script thread: no locking.
 */
export function progressOwner() {
  let holder: ProgressClaim | null = null;
  const guests = new Set<ProgressClaim>();
  return {
    progressMode: (): ProgressMode => holder?.mode ?? 'manual',
    /** The page's busy flags: set while any flow holding or visiting the display has them set. */
    flags(): ProgressFlags {
      const claims = holder ? [holder, ...guests] : [...guests];
      return {
        patchBusy: claims.some((claim) => claim.flags.patchBusy),
        repacking: claims.some((claim) => claim.flags.repacking),
      };
    },
    claim(mode: ProgressMode, flags: ProgressFlags): ProgressClaim {
      const claim = { mode, jobRunning: true, flags };
      if (holder?.jobRunning) guests.add(claim);
      else holder = claim;
      return claim;
    },
    /** An event's flags go to the holder; with no flow holding the display they hold it until the next claim. */
    eventFlags(flags: ProgressFlags): void {
      if (holder) holder.flags = flags;
      else holder = { mode: 'manual', jobRunning: false, flags };
    },
    release(claim: ProgressClaim): void {
      if (holder === claim) holder = null;
      guests.delete(claim);
    },
  };
}

export type ProgressOwner = ReturnType<typeof progressOwner>;
