// The buttons follow the flows whose command runs, however each ends: a repack or an automatic download
// holds Launch and Repack until its command answers, a game start holds Launch until its lock ends.
// Progress events only draw the display; the last one of a patch ("repacked") still reads busy.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { SIGNED_IN, answerUpdateCheckAfterList, calls, openPage, openSignedIn, sharedBrowser, waitForStatus } from './harness.mjs';

const shared = sharedBrowser(before, after);

// `percent` is what the footer shows for the event: a patch repacks over 90-100 %, a repack by itself over 0-100 %.
const progress = (stage, message, done, percent) => ({
  payload: {
    stage,
    message,
    currentFile: 'data.000',
    fileIndex: 0,
    fileCount: 1,
    currentDownloaded: done,
    currentTotal: 1024,
    totalDownloaded: done,
    total: 1024,
  },
  percent,
});
const DOWNLOAD = [progress('downloading', 'Downloading data.000.patch', 512, '25')];
const PATCH = [
  ...DOWNLOAD,
  progress('downloaded', 'Downloaded data.000.patch', 1024, '50'),
  progress('applied', 'Applied patch 5.', 1024, '90'),
  progress('repacking', 'Repacking data.000', 512, '95'),
  progress('repacked', 'Client data files repacked.', 1024, '100'),
];
const REPACK = [progress('repacking', 'Repacking data.000', 512, '50'), progress('repacked', 'Client data files repacked.', 1024, '100')];

const FINISHED = ['1.0 KB / 1.0 KB', 'data.000', 'File 1 / 1'];
const IDLE = ['Not patching', 'Waiting to start', 'Idle'];
const UP_TO_DATE = ['Launcher is current', 'No updates required', 'Ready'];
const CHECK = { clientKey: 'kestrix', currentVersion: 3, targetVersion: 5, fileCount: 1, patchAvailable: true };
const LAUNCH_LOCK_MS = 1100;
const BUSY = 'Another download, patch or repack is already running in the client folder /games/kestrix. Try again when it has finished.';

/** Emits each event once the page has drawn the one before it; every one is drawn with its own percentage. */
const emitAll = async (page, events) => {
  const drawn = [];
  for (const { payload } of events) {
    await page.evaluate((event) => window.__emit('game-patch-progress', event), payload);
    await waitForStatus(page, payload.message);
    drawn.push(await page.locator('.patch-percent').textContent());
  }
  assert.deepEqual(drawn, events.map((event) => event.percent));
};
const repackButton = (page) => page.locator('.settings-modal').getByRole('button', { name: /^Repack/ });
const launchButton = (page) => page.locator('.launch-button');
const openConfig = (page) => page.getByRole('button', { name: 'Config' }).click();

/** Launch and Repack are refused while a repack or an automatic download runs. */
async function assertHeld(page) {
  assert.ok(await launchButton(page).isDisabled());
  assert.ok(await repackButton(page).isDisabled());
}

/**
 * A game start holds Launch until its lock ends, but not Repack, whatever its events say: while the
 * start's patch holds the folder, the launcher refuses a repack as busy.
 */
async function assertStartHolds(page) {
  assert.ok(await launchButton(page).isDisabled());
  assert.equal(await repackButton(page).textContent(), 'Repack');
  assert.ok(await repackButton(page).isEnabled());
}

/** The failure a flow ended with is shown in the launcher-error dialog, then dismissed. */
async function dismissFailure(page, failure) {
  const copy = page.locator('.message-modal-copy');
  await copy.waitFor();
  assert.equal(await copy.textContent(), failure);
  await page.getByRole('button', { name: 'OK' }).click();
}

/** The flow's end: its status, its failure in the error dialog (then dismissed), and both buttons free. */
async function assertFreed(page, row) {
  await waitForStatus(page, row.status);
  if ('failure' in row.outcome) await dismissFailure(page, row.outcome.failure);
  await page.waitForFunction(() => document.querySelector('.launch-button').textContent === 'Start Game');
  assert.ok(await launchButton(page).isEnabled());
  assert.equal(await repackButton(page).textContent(), 'Repack');
  assert.ok(await repackButton(page).isEnabled());
  assert.deepEqual(await page.locator('.patch-metric-label').allTextContents(), ['Download', 'Current file', 'Transfer']);
  assert.deepEqual(await page.locator('.patch-metric-value').allTextContents(), row.footer);
}

// Another flow the player runs during a game start, which the launcher refuses or fails; it ends with its
// failure dismissed and the settings dialog open again.
const MEANWHILE = {
  save: async (page, failure) => {
    await page.locator('.settings-modal').getByRole('button', { name: 'Save' }).click();
    await waitForStatus(page, failure);
    await dismissFailure(page, failure);
    await openConfig(page);
  },
  repack: async (page, failure) => {
    await repackButton(page).click();
    await waitForStatus(page, failure);
    await dismissFailure(page, failure);
  },
};

describe('game start', () => {
  const PATCH_LIST_FAILED = 'Failed to fetch the patch list: 503 Service Unavailable';
  const EXEC_FAILED = 'Failed to start the game client: Exec format error';
  const rows = [
    { name: 'starts without a patch', events: [], outcome: { value: null }, status: 'Game launch requested.', footer: UP_TO_DATE },
    { name: 'starts after patching', events: PATCH, outcome: { value: null }, status: 'Game launch requested.', footer: FINISHED },
    {
      name: 'fails before any progress event',
      events: [],
      outcome: { failure: 'Failed to start the game client: No such file or directory' },
      status: 'Failed to start the game client: No such file or directory',
      footer: UP_TO_DATE,
    },
    {
      name: 'fails to start after patching',
      events: PATCH,
      outcome: { failure: EXEC_FAILED },
      status: EXEC_FAILED,
      footer: FINISHED,
    },
    {
      name: 'fails to start after patching, with a Save meanwhile whose automatic download is refused as busy',
      events: PATCH,
      meanwhile: {
        after: 1,
        answers: { check_game_patches: { value: CHECK }, download_game_patches: { failure: BUSY } },
        act: 'save',
        failedCall: 'download_game_patches',
        failure: BUSY,
      },
      outcome: { failure: EXEC_FAILED },
      status: EXEC_FAILED,
      footer: FINISHED,
    },
    {
      name: 'fails to start after patching, with a Save meanwhile whose patch check fails',
      events: PATCH,
      meanwhile: {
        after: 1,
        answers: { check_game_patches: { failure: PATCH_LIST_FAILED } },
        act: 'save',
        failedCall: 'check_game_patches',
        failure: PATCH_LIST_FAILED,
      },
      outcome: { failure: EXEC_FAILED },
      status: EXEC_FAILED,
      footer: FINISHED,
    },
    {
      name: 'fails to start after patching, with a Repack meanwhile refused as busy',
      events: PATCH,
      meanwhile: { after: 0, answers: { repack_client: { failure: BUSY } }, act: 'repack', failedCall: 'repack_client', failure: BUSY },
      outcome: { failure: EXEC_FAILED },
      status: EXEC_FAILED,
      footer: FINISHED,
    },
    {
      name: 'fails during the patch download',
      events: DOWNLOAD,
      outcome: { failure: 'Failed to download data.000.patch: 503 Service Unavailable' },
      status: 'Failed to download data.000.patch: 503 Service Unavailable',
      footer: IDLE,
    },
  ];
  for (const row of rows) {
    test(`${row.name}: once the button's lock ends, Launch and Repack are free again`, async () => {
      const page = await openSignedIn(shared, { launch_game: { hold: true } }, { clock: true });
      await launchButton(page).click();
      await waitForStatus(page, 'Starting for ashwarden.');
      await openConfig(page);
      // The page's time stands still from here: the lock ends only as the test moves it.
      await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 60_000);
      const { after = row.events.length, answers = {}, act, failedCall, failure } = row.meanwhile ?? {};
      await emitAll(page, row.events.slice(0, after));
      if (act) {
        await page.evaluate((more) => Object.assign(window.__answers, more), answers);
        await MEANWHILE[act](page, failure);
        assert.ok((await calls(page)).includes(failedCall));
        // The start's patch goes on: the other flow's end frees the launch button no sooner.
        await assertStartHolds(page);
        await emitAll(page, row.events.slice(after));
      }
      await assertStartHolds(page);
      await page.evaluate((outcome) => window.__release('launch_game', outcome), row.outcome);
      await waitForStatus(page, row.status);
      assert.equal(await launchButton(page).textContent(), 'Launching...');
      await page.clock.runFor(LAUNCH_LOCK_MS - 1);
      await assertStartHolds(page);
      await page.clock.runFor(1);
      await assertFreed(page, row);
      await page.close();
    });
  }
});

describe('patch check and repack', () => {
  // The automatic download of the check after the session restore, started with the settings dialog open.
  const autoPatch = async (answers) => {
    const page = await openPage(shared.browser, shared.site.origin, {
      ...SIGNED_IN,
      ...answers,
      check_self_update: { hold: true },
      check_game_patches: { value: CHECK },
    });
    await answerUpdateCheckAfterList(page);
    await waitForStatus(page, 'Downloading patch 3 -> 5.');
    await openConfig(page);
    return page;
  };
  const repack = async (answers) => {
    const page = await openSignedIn(shared, answers);
    await openConfig(page);
    await repackButton(page).click();
    await waitForStatus(page, 'Repacking client data files.');
    return page;
  };
  const rows = [
    {
      name: 'the automatic download patches',
      held: 'download_game_patches',
      start: autoPatch,
      events: PATCH,
      outcome: { value: { fileCount: 1 } },
      status: 'Launcher ready. Sign in completed.',
      footer: ['Patch 3 -> 5', 'Patch applied and repacked', 'Ready'],
    },
    {
      name: 'the automatic download fails',
      held: 'download_game_patches',
      start: autoPatch,
      events: DOWNLOAD,
      outcome: { failure: 'Failed to download data.000.patch: 503 Service Unavailable' },
      status: 'Launcher ready. Sign in completed.',
      footer: IDLE,
    },
    {
      name: 'a repack ends',
      held: 'repack_client',
      start: repack,
      events: REPACK,
      outcome: { value: { bytesWritten: 2048 } },
      status: 'Client data files repacked.',
      footer: ['2.0 KB', 'Repack complete', 'Ready'],
    },
    {
      name: 'a repack fails',
      held: 'repack_client',
      start: repack,
      events: REPACK,
      outcome: { failure: 'Failed to repack data.000: No space left on device' },
      status: 'Failed to repack data.000: No space left on device',
      footer: FINISHED,
    },
  ];
  for (const row of rows) {
    test(`${row.name}: Launch and Repack are held meanwhile and free at the end`, async () => {
      const page = await row.start({ [row.held]: { hold: true } });
      await emitAll(page, row.events);
      await assertHeld(page);
      await page.evaluate(({ held, outcome }) => window.__release(held, outcome), { held: row.held, outcome: row.outcome });
      await assertFreed(page, row);
      await page.close();
    });
  }
});

describe('a flow begun beside a failed game start', () => {
  // The other flow's command outlives the start and its lock: that command alone holds both buttons then,
  // and its answer frees them whatever happened to the start meanwhile.
  const EXEC_FAILED = 'Failed to start the game client: Exec format error';
  const beginRepack = async (page) => {
    await repackButton(page).click();
    await waitForStatus(page, 'Repacking client data files.');
  };
  const beginSave = async (page) => {
    await page.evaluate((check) => Object.assign(window.__answers, { check_game_patches: { value: check } }), CHECK);
    await page.locator('.settings-modal').getByRole('button', { name: 'Save' }).click();
    await waitForStatus(page, 'Downloading patch 3 -> 5.');
    await openConfig(page);
  };
  const REPACKED = { held: 'repack_client', events: REPACK, outcome: { value: { bytesWritten: 2048 } }, repackLabel: 'Repacking...' };
  const rows = [
    {
      name: 'a Repack begun while the start runs',
      begin: beginRepack,
      during: 'start',
      ...REPACKED,
      status: 'Client data files repacked.',
      footer: ['2.0 KB', 'Repack complete', 'Ready'],
    },
    {
      name: "a Repack begun during the start's lock",
      begin: beginRepack,
      during: 'lock',
      ...REPACKED,
      status: 'Client data files repacked.',
      footer: ['2.0 KB', 'Repack complete', 'Ready'],
    },
    {
      name: 'a Save begun while the start runs, whose automatic download patches',
      begin: beginSave,
      during: 'start',
      held: 'download_game_patches',
      events: [PATCH[0], PATCH[2], PATCH[4]],
      outcome: { value: { fileCount: 1 } },
      repackLabel: 'Repack',
      status: 'Patch applied and client data repacked. Launcher ready.',
      footer: ['Patch 3 -> 5', 'Patch applied and repacked', 'Ready'],
    },
  ];
  for (const row of rows) {
    test(`${row.name}: its end frees Launch and Repack after the start's lock has ended`, async () => {
      const page = await openSignedIn(shared, { launch_game: { hold: true }, [row.held]: { hold: true } }, { clock: true });
      await launchButton(page).click();
      await waitForStatus(page, 'Starting for ashwarden.');
      await openConfig(page);
      await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 60_000);
      if (row.during === 'start') await row.begin(page);
      await page.evaluate((failure) => window.__release('launch_game', { failure }), EXEC_FAILED);
      await dismissFailure(page, EXEC_FAILED);
      if (row.during === 'lock') await row.begin(page);
      await page.clock.runFor(LAUNCH_LOCK_MS);
      await page.waitForFunction(() => document.querySelector('.launch-button').textContent === 'Start Game');
      for (const events of [[], row.events]) {
        await emitAll(page, events);
        await assertHeld(page);
        assert.equal(await repackButton(page).textContent(), row.repackLabel);
      }
      await page.evaluate(({ held, outcome }) => window.__release(held, outcome), { held: row.held, outcome: row.outcome });
      await assertFreed(page, row);
      await page.close();
    });
  }
});
