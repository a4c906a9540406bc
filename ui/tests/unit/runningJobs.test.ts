import { describe, expect, test } from 'vitest';
import { connectBridge } from '../../src/bridge/bridge';
import { onGamePatchProgress } from '../../src/page/mountPage';
import { createPageContext, endJob, startJob, type PageContext } from '../../src/page/pageContext';
import { deriveState } from '../../src/state/pageState';
import { drawingMode } from '../../src/state/runningJobs';

const event = (context: PageContext, stage: string) => onGamePatchProgress(context, { stage });
/** Both buttons offered, the display at rest. */
const FREE = { mode: 'manual', launchDisabled: false, repackRunning: false, repackDisabled: false, patchBusy: false, repacking: false };

describe('running jobs', () => {
  // Each row: what the flows and the launcher do, in order, and what the buttons and the display show then.
  // A signed-in page with a key, so that only the jobs hold the launch button.
  test.each([
    {
      name: 'a download alone holds both buttons and is drawn as a patch',
      steps: (context: PageContext) => void startJob(context, 'download'),
      want: { mode: 'patch', launchDisabled: true, repackRunning: false, repackDisabled: true, patchBusy: false, repacking: false },
    },
    {
      name: 'a repack begun beside a start is drawn as the start, holding Repack but not offering it again',
      steps: (context: PageContext) => {
        startJob(context, 'start');
        startJob(context, 'repack');
      },
      want: { mode: 'patch', launchDisabled: true, repackRunning: true, repackDisabled: true, patchBusy: false, repacking: false },
    },
    {
      name: "a repack begun beside a start holds both buttons after the start's end, whatever its events say",
      steps: (context: PageContext) => {
        const start = startJob(context, 'start');
        startJob(context, 'repack');
        endJob(context, start);
        event(context, 'repacked');
        event(context, 'failed');
      },
      want: { mode: 'manual', launchDisabled: true, repackRunning: true, repackDisabled: true, patchBusy: false, repacking: false },
    },
    {
      name: "a repack begun beside a start frees both buttons at its end, after the start's",
      steps: (context: PageContext) => {
        const start = startJob(context, 'start');
        const repack = startJob(context, 'repack');
        endJob(context, start);
        event(context, 'repacking');
        event(context, 'repacked');
        endJob(context, repack);
      },
      want: FREE,
    },
    {
      name: "a download begun beside a start frees both buttons at its end, after the start's",
      steps: (context: PageContext) => {
        const start = startJob(context, 'start');
        const download = startJob(context, 'download');
        endJob(context, start);
        for (const stage of ['downloading', 'applied', 'repacked']) event(context, stage);
        endJob(context, download);
      },
      want: FREE,
    },
    {
      name: "a flow refused beside a start leaves the start's events drawn as they are",
      steps: (context: PageContext) => {
        startJob(context, 'start');
        event(context, 'repacking');
        endJob(context, startJob(context, 'download'));
      },
      want: { mode: 'patch', launchDisabled: true, repackRunning: false, repackDisabled: false, patchBusy: true, repacking: true },
    },
    {
      name: "a start's end takes back the look its own events gave the display",
      steps: (context: PageContext) => {
        const start = startJob(context, 'start');
        event(context, 'repacked');
        endJob(context, start);
      },
      want: FREE,
    },
    {
      name: 'events with no job running draw the display and hold no button',
      steps: (context: PageContext) => event(context, 'repacking'),
      want: { mode: 'manual', launchDisabled: false, repackRunning: false, repackDisabled: false, patchBusy: true, repacking: true },
    },
  ])('$name', ({ steps, want }) => {
    const context = createPageContext(connectBridge(undefined), 'http://page.test');
    context.store.update({ signedIn: true, accountName: 'ashwarden', oneTimeKey: 'k' });
    steps(context);
    const state = context.store.get();
    const { launchDisabled, repackRunning, repackDisabled } = deriveState(state);
    const { patchBusy, repacking } = state;
    expect({ mode: drawingMode(state.runningJobs), launchDisabled, repackRunning, repackDisabled, patchBusy, repacking }).toEqual(want);
  });
});
