// Every flow that patches or repacks holds Launch and Repack while it runs and frees both at its end,
// however it ends: the launcher's last progress event of a patch ("repacked") still reads busy.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { SIGNED_IN, answerUpdateCheckAfterList, openPage, openSignedIn, sharedBrowser, waitForStatus } from './harness.mjs';

const shared = sharedBrowser(before, after);

const progress = (stage, message, done) => ({
  stage,
  message,
  currentFile: 'data.000',
  fileIndex: 0,
  fileCount: 1,
  currentDownloaded: done,
  currentTotal: 1024,
  totalDownloaded: done,
  total: 1024,
});
const DOWNLOAD = [progress('downloading', 'Downloading data.000.patch', 512)];
const PATCH = [
  ...DOWNLOAD,
  progress('downloaded', 'Downloaded data.000.patch', 1024),
  progress('applied', 'Applied patch 5.', 1024),
  progress('repacked', 'Client data files repacked.', 1024),
];
const REPACK = [progress('repacking', 'Repacking data.000', 512), progress('repacked', 'Client data files repacked.', 1024)];

const FINISHED = ['1.0 KB / 1.0 KB', 'data.000', 'File 1 / 1'];
const IDLE = ['Not patching', 'Waiting to start', 'Idle'];
const UP_TO_DATE = ['Launcher is current', 'No updates required', 'Ready'];

const emitAll = async (page, events) => {
  for (const payload of events) await page.evaluate((event) => window.__emit('game-patch-progress', event), payload);
  if (events.length > 0) await waitForStatus(page, events.at(-1).message);
};
const repackButton = (page) => page.locator('.settings-modal').getByRole('button', { name: /^Repack/ });
const launchButton = (page) => page.locator('.launch-button');

/** Launch and Repack are refused while the flow runs (for a game start, until its lock ends). */
async function assertHeld(page) {
  assert.ok(await launchButton(page).isDisabled());
  assert.ok(await repackButton(page).isDisabled());
}

/** The flow's end: its status, its failure in the error dialog (then dismissed), and both buttons free. */
async function assertFreed(page, row) {
  await waitForStatus(page, row.status);
  if ('failure' in row.outcome) {
    assert.equal(await page.locator('.message-modal-copy').textContent(), row.outcome.failure);
    await page.getByRole('button', { name: 'OK' }).click();
  }
  await page.waitForFunction(() => document.querySelector('.launch-button').textContent === 'Start Game');
  assert.ok(await launchButton(page).isEnabled());
  assert.equal(await repackButton(page).textContent(), 'Repack');
  assert.ok(await repackButton(page).isEnabled());
  assert.deepEqual(await page.locator('.patch-metric-label').allTextContents(), ['Download', 'Current file', 'Transfer']);
  assert.deepEqual(await page.locator('.patch-metric-value').allTextContents(), row.footer);
}

describe('game start', () => {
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
      outcome: { failure: 'Failed to start the game client: Exec format error' },
      status: 'Failed to start the game client: Exec format error',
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
      await page.getByRole('button', { name: 'Config' }).click();
      // The page's time stands still from here: the lock ends only as the test moves it.
      await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 60_000);
      await emitAll(page, row.events);
      if (row.events.length > 0) await assertHeld(page);
      await page.evaluate((outcome) => window.__release('launch_game', outcome), row.outcome);
      await waitForStatus(page, row.status);
      assert.equal(await launchButton(page).textContent(), 'Launching...');
      await page.clock.runFor(1099);
      if (row.events.length > 0) await assertHeld(page);
      else assert.ok(await launchButton(page).isDisabled());
      await page.clock.runFor(1);
      await assertFreed(page, row);
      await page.close();
    });
  }
});

describe('patch check and repack', () => {
  const CHECK = { clientKey: 'kestrix', currentVersion: 3, targetVersion: 5, fileCount: 1, patchAvailable: true };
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
    await page.getByRole('button', { name: 'Config' }).click();
    return page;
  };
  const repack = async (answers) => {
    const page = await openSignedIn(shared, answers);
    await page.getByRole('button', { name: 'Config' }).click();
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

test('a repack begun while a start that did not patch holds its lock stays held when that lock ends', async () => {
  const page = await openSignedIn(shared, { launch_game: { hold: true }, repack_client: { hold: true } }, { clock: true });
  await launchButton(page).click();
  await waitForStatus(page, 'Starting for ashwarden.');
  await page.getByRole('button', { name: 'Config' }).click();
  await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 60_000);
  await page.evaluate(() => window.__release('launch_game', { failure: 'Failed to start the game client: Exec format error' }));
  await page.getByRole('button', { name: 'OK' }).click();
  await repackButton(page).click();
  await waitForStatus(page, 'Repacking client data files.');
  await page.clock.runFor(1100);
  await page.waitForFunction(() => document.querySelector('.launch-button').textContent === 'Start Game');
  assert.equal(await repackButton(page).textContent(), 'Repacking...');
  assert.ok(await repackButton(page).isDisabled());
  await page.evaluate(() => window.__release('repack_client', { value: { bytesWritten: 2048 } }));
  await waitForStatus(page, 'Client data files repacked.');
  assert.ok(await repackButton(page).isEnabled());
  await page.close();
});
