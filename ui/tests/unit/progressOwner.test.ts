import { describe, expect, test } from 'vitest';
import { NOT_BUSY, progressOwner, type ProgressOwner } from '../../src/progress/progressOwner';

const PATCHING = { patchBusy: true, repacking: false };
const REPACKING = { patchBusy: true, repacking: true };

describe('progress owner', () => {
  // Each row: a game start (or a flow with no hold at all), what happens during it, and whose mode and
  // flags the display shows afterwards.
  test.each([
    {
      name: "the holder's end clears what its events set",
      steps: (owner: ProgressOwner) => {
        const start = owner.claim('patch', NOT_BUSY);
        owner.eventFlags(REPACKING);
        owner.release(start);
      },
      mode: 'manual',
      flags: NOT_BUSY,
    },
    {
      name: "a guest shows its own flags while it runs, not its mode",
      steps: (owner: ProgressOwner) => {
        owner.claim('patch', NOT_BUSY);
        owner.claim('manual', REPACKING);
      },
      mode: 'patch',
      flags: REPACKING,
    },
    {
      name: "a guest's end leaves the holder's mode and flags, and later events stay the holder's",
      steps: (owner: ProgressOwner) => {
        owner.claim('patch', NOT_BUSY);
        owner.eventFlags(PATCHING);
        owner.release(owner.claim('patch', PATCHING));
        owner.eventFlags(REPACKING);
      },
      mode: 'patch',
      flags: REPACKING,
    },
    {
      name: "once the holder's command answered, the next claim takes over and the old holder's end leaves it",
      steps: (owner: ProgressOwner) => {
        const start = owner.claim('patch', NOT_BUSY);
        owner.eventFlags(PATCHING);
        start.jobRunning = false;
        owner.claim('manual', REPACKING);
        owner.release(start);
      },
      mode: 'manual',
      flags: REPACKING,
    },
    {
      name: "events with no flow running hold the display until a flow claims it, and that flow's end clears them",
      steps: (owner: ProgressOwner) => {
        owner.eventFlags(REPACKING);
        owner.release(owner.claim('patch', PATCHING));
      },
      mode: 'manual',
      flags: NOT_BUSY,
    },
  ])('$name', ({ steps, mode, flags }) => {
    const owner = progressOwner();
    steps(owner);
    expect([owner.progressMode(), owner.flags()]).toEqual([mode, flags]);
  });
});
