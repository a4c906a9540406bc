import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { SIGNED_IN, SITE, answerUpdateCheckAfterList, argsOf, openPage, openSignedIn, sharedBrowser, storageOf, waitForStatus } from './harness.mjs';

const shared = sharedBrowser(before, after);

const TWO_CLIENTS = SITE.envelope({
  clients: [
    { key: 'old', label: 'Old Realm' },
    { key: 'main', label: 'Kestrix', default: true },
  ],
});
const STORED = {
  'launcher.activeEpicProfile': 'main',
  'launcher.clientFolder.main': '/games/main',
  'launcher.winePrefix.main': '',
  'launcher.clientFolder.old': '/games/old',
  'launcher.winePrefix.old': '/wine/old',
};
const NOT_SUPPORTED = 'Client executable is not accepted by any client version';
const PATCH = { clientKey: 'main', currentVersion: 3, targetVersion: 5, fileCount: 2, patchAvailable: true };

const open = (answers, options) => openPage(shared.browser, shared.site.origin, answers, '', options);
const dialogTitles = (page) => page.$$eval('[aria-modal="true"] .login-heading', (nodes) => nodes.map((node) => node.textContent));
const fieldValues = (page) => page.evaluate(() => [document.querySelector('#client-folder')?.value, document.querySelector('#wine-prefix')?.value]);

describe('client list and start-up order', () => {
  test('list first: the stored settings of the chosen version go into the one check after the session restore', async () => {
    const page = await open({ ...SIGNED_IN, check_self_update: { hold: true } }, { site: { clients: TWO_CLIENTS }, storage: STORED });
    await answerUpdateCheckAfterList(page);
    await waitForStatus(page, 'Launcher ready. Sign in completed.');
    // The first candidate answers, so the stored folder of "old" is not tried.
    assert.deepEqual(await argsOf(page, 'check_game_patches'), [{ clientFolder: '/games/main', clientVersionKey: 'main' }]);
    // Inside the launcher the list comes from the site's own origin.
    assert.match(page.siteRequests.find((url) => url.includes('clients')), /^https:\/\/[^/]+\/api\/launcher\/clients$/);
    await page.getByRole('button', { name: 'Config' }).click();
    assert.deepEqual(await fieldValues(page), ['/games/main', '/path/to/prefix']);
    await page.close();
  });

  test("key refresh first: empty check, then the list's check with the chosen key; the scheduled check declines meanwhile", async () => {
    const page = await open(SIGNED_IN, { site: { clients: { hold: true } }, storage: STORED });
    await waitForStatus(page, 'Launcher ready. Sign in completed.');
    assert.deepEqual(await argsOf(page, 'check_game_patches'), [{ clientFolder: '', clientVersionKey: '' }]);
    await page.evaluate(() => (window.__answers.check_game_patches = { hold: true }));
    page.releaseSite('clients', TWO_CLIENTS);
    await page.waitForFunction(() => window.__bridgeCalls.filter((call) => call.command === 'check_game_patches').length === 2);
    await page.waitForTimeout(150);
    await page.evaluate(() => window.__release('check_game_patches', { value: { clientKey: 'main', patchAvailable: false } }));
    await page.waitForTimeout(150);
    assert.deepEqual(await argsOf(page, 'check_game_patches'), [
      { clientFolder: '', clientVersionKey: '' },
      { clientFolder: '', clientVersionKey: 'main' },
    ]);
    // The selection rule loaded the stored values; the winning (empty) folder was adopted over them.
    await page.getByRole('button', { name: 'Config' }).click();
    assert.deepEqual(await fieldValues(page), ['', '/path/to/prefix']);
    await page.close();
  });

  test('a failed list leaves the single entry "Default" and shows the failure', async () => {
    const page = await open(SIGNED_IN, { site: { clients: { status: 500, body: 'oops' } } });
    await page.locator('.message-modal-copy').waitFor();
    assert.equal(await page.locator('.message-modal-copy').textContent(), 'Error: Launcher clients request failed with 500');
    await page.getByRole('button', { name: 'OK' }).click();
    await page.getByRole('button', { name: 'Config' }).click();
    assert.equal(await page.locator('#launcher-epic-profile').count(), 0);
    assert.match(await page.locator('.settings-modal .modal-copy').textContent(), /used for Default and set the Wine prefix\.$/);
    assert.equal((await storageOf(page))['launcher.activeEpicProfile'], 'default');
    await page.close();
  });

  test('an answer without visible clients is a failure too', async () => {
    const page = await open(null, { site: { clients: SITE.envelope({ clients: [{ label: '!!!' }] }) } });
    await page.locator('.message-modal-copy').waitFor();
    assert.equal(
      await page.locator('.message-modal-copy').textContent(),
      'Error: Launcher clients response did not include any visible game clients.',
    );
    await page.close();
  });
});

describe('automatic patching', () => {
  test('a found patch downloads at once with the winning folder and the identified key', async () => {
    const page = await open(
      { ...SIGNED_IN, check_self_update: { hold: true }, check_game_patches: { value: PATCH }, download_game_patches: { hold: true } },
      { site: { clients: TWO_CLIENTS }, storage: STORED },
    );
    await answerUpdateCheckAfterList(page);
    await waitForStatus(page, 'Downloading patch 3 -> 5.');
    assert.deepEqual(await page.locator('.patch-metric-value').allTextContents(), ['Patch 3 -> 5', '2 patch files', 'Downloading']);
    assert.ok(await page.locator('.launch-button').isDisabled());
    // A repack of the folder the download is patching is not offered meanwhile.
    await page.getByRole('button', { name: 'Config' }).click();
    assert.ok(await page.getByRole('button', { name: 'Repack' }).isDisabled());
    assert.deepEqual(await argsOf(page, 'download_game_patches'), [{ clientFolder: '/games/main', clientVersionKey: 'main' }]);
    await page.evaluate(() => window.__release('download_game_patches', { value: { fileCount: 2 } }));
    await waitForStatus(page, 'Launcher ready. Sign in completed.');
    assert.deepEqual(await page.locator('.patch-metric-value').allTextContents(), ['Patch 3 -> 5', 'Patch applied and repacked', 'Ready']);
    assert.ok(await page.locator('.launch-button').isEnabled());
    assert.ok(await page.getByRole('button', { name: 'Repack' }).isEnabled());
    await page.close();
  });

  test('a check that identifies another version moves the selection there and files the folder under it', async () => {
    const page = await open(
      {
        ...SIGNED_IN,
        check_self_update: { hold: true },
        check_game_patches: {
          by: 'clientFolder',
          cases: { '/games/main': { failure: 'Failed to fetch patch list: 503 Service Unavailable' } },
          otherwise: { value: { clientKey: 'old', patchAvailable: false } },
        },
      },
      { site: { clients: TWO_CLIENTS }, storage: { ...STORED, 'launcher.clientFolder.old': '/games/realm' } },
    );
    await answerUpdateCheckAfterList(page);
    await waitForStatus(page, 'Launcher ready. Sign in completed.');
    await page.waitForTimeout(100);
    // The first failure is forgotten once a later candidate answers; the adoption schedules no further check.
    assert.deepEqual(await argsOf(page, 'check_game_patches'), [
      { clientFolder: '/games/main', clientVersionKey: 'main' },
      { clientFolder: '/games/realm', clientVersionKey: 'old' },
    ]);
    assert.deepEqual(await dialogTitles(page), []);
    const stored = await storageOf(page);
    assert.equal(stored['launcher.activeEpicProfile'], 'old');
    assert.equal(stored['launcher.winePrefix.old'], '/wine/old');
    assert.equal(await page.locator('#launcher-version-select').inputValue(), 'old');
    await page.close();
  });

  test('a folder checked under its own version but identified as another is stored under the identified one', async () => {
    const page = await open(
      { ...SIGNED_IN, check_self_update: { hold: true }, check_game_patches: { value: { clientKey: 'old', patchAvailable: false } } },
      { site: { clients: TWO_CLIENTS }, storage: { 'launcher.activeEpicProfile': 'main', 'launcher.clientFolder.main': '/games/which' } },
    );
    await answerUpdateCheckAfterList(page);
    await waitForStatus(page, 'Launcher ready. Sign in completed.');
    const stored = await storageOf(page);
    assert.equal(stored['launcher.clientFolder.old'], '/games/which');
    assert.equal(stored['launcher.winePrefix.old'], '/path/to/prefix');
    assert.equal(stored['launcher.activeEpicProfile'], 'old');
    await page.close();
  });

  test('a failure naming RErudu.exe opens the unsupported-client dialog, not the error dialog, and locks the launch', async () => {
    const page = await openSignedIn(shared, { check_game_patches: { failure: 'Failed to hash /opt/launcher/RErudu.exe: Permission denied' } }, { storage: STORED });
    assert.deepEqual(await dialogTitles(page), ['No Supported Client Found']);
    assert.ok(await page.locator('.launch-button').isDisabled());
    await page.close();
  });
});

describe('forced setup', () => {
  const unsupported = (extra = {}) =>
    open({ ...SIGNED_IN, check_game_patches: { failure: NOT_SUPPORTED }, pick_folder: { value: '/picked/folder' }, ...extra }, { site: { clients: TWO_CLIENTS }, storage: STORED });
  const enterForcedSetup = async (page) => {
    await page.getByRole('button', { name: 'Open Config' }).click();
    await page.locator('.settings-modal').waitFor();
  };

  test('closing the settings opened from "Open Config" closes the launcher, by every way out', async () => {
    for (const close of ['Cancel', 'Close settings', 'backdrop']) {
      const page = await unsupported();
      await enterForcedSetup(page);
      if (close === 'backdrop') await page.mouse.click(10, 400);
      else await page.getByRole('button', { name: close, exact: true }).click();
      await page.waitForFunction(() => window.__bridgeCalls.some((call) => call.command === 'close_window'));
      await page.close();
    }
  });

  test('"Browse" only fills the field; "Save" with a still failing folder keeps the dialog open without a second dialog', async () => {
    const page = await unsupported();
    await enterForcedSetup(page);
    const checksBefore = (await argsOf(page, 'check_game_patches')).length;
    await page.getByRole('button', { name: 'Browse' }).click();
    await page.waitForFunction(() => document.querySelector('#client-folder').value === '/picked/folder');
    await page.waitForTimeout(100);
    assert.equal((await argsOf(page, 'check_game_patches')).length, checksBefore);
    assert.equal((await storageOf(page))['launcher.clientFolder.main'], '/games/main');

    await page.getByRole('button', { name: 'Save' }).click();
    await page.waitForFunction((count) => window.__bridgeCalls.filter((call) => call.command === 'check_game_patches').length > count, checksBefore);
    await waitForStatus(page, 'No supported client found. Please set them up or put launcher in client folder.');
    assert.deepEqual(await dialogTitles(page), ['Configuration']);
    // Only the selection is tried, and nothing is downloaded or saved.
    assert.deepEqual((await argsOf(page, 'check_game_patches')).slice(checksBefore), [{ clientFolder: '/picked/folder', clientVersionKey: 'main' }]);
    assert.equal((await storageOf(page))['launcher.clientFolder.main'], '/games/main');

    await page.evaluate(() => (window.__answers.check_game_patches = { value: { clientKey: 'main', patchAvailable: true, fileCount: 1 } }));
    await page.getByRole('button', { name: 'Save' }).click();
    await page.locator('.settings-modal').waitFor({ state: 'detached' });
    assert.equal((await storageOf(page))['launcher.clientFolder.main'], '/picked/folder');
    assert.deepEqual(await argsOf(page, 'download_game_patches'), []);
    assert.ok(await page.locator('.launch-button').isEnabled());
    // Forced setup is over: closing the settings now only hides them.
    await page.getByRole('button', { name: 'Config' }).click();
    await page.getByRole('button', { name: 'Cancel' }).click();
    assert.deepEqual(await argsOf(page, 'close_window'), []);
    await page.close();
  });
});

describe('settings dialog', () => {
  const signedInWithTwo = (answers = {}) => openSignedIn(shared, answers, { site: { clients: TWO_CLIENTS }, storage: STORED });

  test('choosing another version replaces the fields at once and starts a check with automatic download', async () => {
    const page = await signedInWithTwo();
    await page.evaluate(() => (window.__answers.check_game_patches = { value: { clientKey: 'old', currentVersion: 1, targetVersion: 2, fileCount: 1, patchAvailable: true } }));
    await page.getByRole('button', { name: 'Config' }).click();
    // The dialog focuses its first field after its next redraw.
    await page.waitForFunction(() => document.activeElement?.id === 'launcher-epic-profile');
    await page.locator('#client-folder').fill('/unsaved/edit');
    await page.locator('#launcher-epic-profile').selectOption('old');
    assert.deepEqual(await fieldValues(page), ['/games/old', '/wine/old']);
    assert.match(await page.locator('.settings-modal .modal-copy').textContent(), /used for Old Realm and/);
    await page.waitForFunction(() => window.__bridgeCalls.some((call) => call.command === 'download_game_patches'));
    assert.deepEqual((await argsOf(page, 'check_game_patches')).at(-1), { clientFolder: '/games/old', clientVersionKey: 'old' });
    assert.deepEqual(await argsOf(page, 'download_game_patches'), [{ clientFolder: '/games/old', clientVersionKey: 'old' }]);
    assert.equal((await storageOf(page))['launcher.activeEpicProfile'], 'old');
    await page.close();
  });

  test('"Cancel" drops unsaved edits; "Save" stores them and checks every stored folder', async () => {
    const page = await signedInWithTwo({ check_game_patches: { failure: 'Failed to fetch patch list: timeout' } });
    await page.getByRole('button', { name: 'OK' }).click();
    await page.getByRole('button', { name: 'Config' }).click();
    await page.locator('#client-folder').fill('/unsaved');
    await page.getByRole('button', { name: 'Cancel' }).click();
    await page.getByRole('button', { name: 'Config' }).click();
    assert.deepEqual(await fieldValues(page), ['/games/main', '/path/to/prefix']);

    const before = (await argsOf(page, 'check_game_patches')).length;
    await page.locator('#client-folder').fill('/games/new');
    await page.locator('#wine-prefix').fill('');
    await page.getByRole('button', { name: 'Save' }).click();
    await page.locator('.settings-modal').waitFor({ state: 'detached' });
    await waitForStatus(page, 'Failed to fetch patch list: timeout');
    // The saved folder of "main" equals the selection's and is not tried twice.
    assert.deepEqual((await argsOf(page, 'check_game_patches')).slice(before), [
      { clientFolder: '/games/new', clientVersionKey: 'main' },
      { clientFolder: '/games/old', clientVersionKey: 'old' },
    ]);
    const stored = await storageOf(page);
    assert.equal(stored['launcher.clientFolder.main'], '/games/new');
    assert.equal(stored['launcher.winePrefix.main'], '');
    await page.close();
  });

  test('"Repack" sends the fields as they stand and shows its progress; the dialog stays open', async () => {
    const page = await signedInWithTwo({ repack_client: { hold: true } });
    await page.getByRole('button', { name: 'Config' }).click();
    await page.locator('#client-folder').fill('/unsaved/folder');
    await page.getByRole('button', { name: 'Repack' }).click();
    await waitForStatus(page, 'Repacking client data files.');
    assert.ok(await page.getByRole('button', { name: 'Repacking...' }).isDisabled());
    assert.deepEqual(await argsOf(page, 'repack_client'), [{ clientFolder: '/unsaved/folder', clientVersionKey: 'main' }]);
    await page.evaluate(() => window.__release('repack_client', { value: { bytesWritten: 1310720 } }));
    await waitForStatus(page, 'Client data files repacked.');
    assert.deepEqual(await page.locator('.patch-metric-value').allTextContents(), ['1.3 MB', 'Repack complete', 'Ready']);
    assert.deepEqual(await dialogTitles(page), ['Configuration']);
    await page.close();
  });

  test('"Browse" outside forced setup saves the picked folder and checks; a cancelled picker changes nothing', async () => {
    const page = await signedInWithTwo({ pick_folder: { value: null } });
    await page.getByRole('button', { name: 'Config' }).click();
    const before = (await argsOf(page, 'check_game_patches')).length;
    await page.getByRole('button', { name: 'Browse' }).click();
    await page.waitForTimeout(100);
    assert.equal((await argsOf(page, 'check_game_patches')).length, before);
    assert.deepEqual(await fieldValues(page), ['/games/main', '/path/to/prefix']);

    await page.evaluate(() => (window.__answers.pick_folder = { value: '/picked' }));
    await page.getByRole('button', { name: 'Browse' }).click();
    await page.waitForFunction((count) => window.__bridgeCalls.filter((call) => call.command === 'check_game_patches').length > count, before);
    assert.equal((await storageOf(page))['launcher.clientFolder.main'], '/picked');
    assert.deepEqual((await argsOf(page, 'check_game_patches'))[before], { clientFolder: '/picked', clientVersionKey: 'main' });

    await page.evaluate(() => (window.__answers.pick_folder = { failure: '' }));
    await page.getByRole('button', { name: 'Browse' }).click();
    await waitForStatus(page, 'Unable to open the client folder picker.');
    await page.close();
  });
});

describe('footer version picker', () => {
  test('shown with two versions and stored settings; marks the default; a choice there runs the check', async () => {
    const page = await open({ ...SIGNED_IN, check_self_update: { hold: true } }, { site: { clients: TWO_CLIENTS }, storage: STORED });
    await answerUpdateCheckAfterList(page);
    await waitForStatus(page, 'Launcher ready. Sign in completed.');
    const picker = page.locator('.patch-version-picker #launcher-version-select');
    assert.deepEqual(await picker.locator('option').allTextContents(), ['Kestrix (Default)', 'Old Realm']);
    await picker.selectOption('old');
    await page.waitForFunction(() => window.__bridgeCalls.filter((call) => call.command === 'check_game_patches').length === 2);
    assert.deepEqual((await argsOf(page, 'check_game_patches'))[1], { clientFolder: '/games/old', clientVersionKey: 'old' });
    await page.close();
  });

  test('hidden while no version has stored settings, also after settings are saved', async () => {
    const page = await open({ ...SIGNED_IN, check_self_update: { hold: true } }, { site: { clients: TWO_CLIENTS } });
    await answerUpdateCheckAfterList(page);
    await waitForStatus(page, 'Launcher ready. Sign in completed.');
    assert.equal(await page.locator('#launcher-version-select').count(), 0);
    await page.getByRole('button', { name: 'Config' }).click();
    await page.locator('#client-folder').fill('/games/main');
    await page.getByRole('button', { name: 'Save' }).click();
    await page.waitForTimeout(100);
    assert.equal(await page.locator('#launcher-version-select').count(), 0);
    await page.close();
  });
});
