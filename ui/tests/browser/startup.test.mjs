import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { SIGNED_IN, answerUpdateCheckAfterList, calls, openPage, sharedBrowser, waitForStatus } from './harness.mjs';

const shared = sharedBrowser(before, after);

const dialogTitles = (page) => page.$$eval('[aria-modal="true"] .login-heading', (nodes) => nodes.map((node) => node.textContent));

describe('start-up flow', () => {
  test('outside the launcher the page counts as current, finds no session and asks for sign-in', async () => {
    const page = await openPage(shared.browser, shared.site.origin, null);
    await waitForStatus(page, 'Login required before starting.');
    assert.equal(await page.title(), 'Launcher');
    assert.deepEqual(await dialogTitles(page), ['Login to Grey Hollows']);
    assert.equal(await page.locator('.launch-button').textContent(), 'Launch');
    assert.ok(await page.locator('.launch-button').isDisabled());
    await page.close();
  });

  test('phases in order: update check, current, session restore, ready with key', async () => {
    const page = await openPage(shared.browser, shared.site.origin, { ...SIGNED_IN, check_self_update: { hold: true }, auth_session: { hold: true } });
    await waitForStatus(page, 'Checking for launcher updates before sign in.');
    assert.ok(await page.locator('.launch-button').isDisabled());
    await page.evaluate(() => window.__release('check_self_update', { value: { updateAvailable: false } }));
    await waitForStatus(page, 'Launcher is current. Sign in to continue.');
    await page.waitForFunction(() => document.querySelector('.plain-action')?.textContent === 'Working...');
    await page.evaluate(() => window.__release('auth_session', { value: { user: { username: 'ashwarden' } } }));
    await waitForStatus(page, 'Launcher ready. Sign in completed.');
    assert.deepEqual(await calls(page), [
      'listen:self-update-progress',
      'listen:game-patch-progress',
      'check_self_update',
      'launcher_platform',
      'auth_storage_self_check',
      'auth_session',
      'fetch_one_time_key',
      'check_game_patches',
    ]);
    assert.equal(await page.locator('.plain-label-highlight').textContent(), 'ashwarden');
    assert.equal(await page.locator('.launch-button').textContent(), 'Start Game');
    assert.ok(await page.locator('.launch-button').isEnabled());
    assert.deepEqual(await dialogTitles(page), []);
    // The key refresh puts the up-to-date record on display.
    assert.deepEqual(await page.locator('.patch-metric-value').allTextContents(), ['Launcher is current', 'No updates required', 'Ready']);
    await page.close();
  });

  test('a failed update check opens the launcher-error dialog over the fatal dialog, with one text', async () => {
    const page = await openPage(shared.browser, shared.site.origin, { check_self_update: { failure: 'Failed to fetch update manifest: timeout' } });
    await waitForStatus(page, 'Failed to fetch update manifest: timeout');
    assert.deepEqual(await dialogTitles(page), ['Unable to Continue', 'Unable to Continue']);
    const top = await page.evaluate(() => document.elementFromPoint(612, 365)?.closest('[aria-modal]')?.getAttribute('aria-labelledby'));
    assert.equal(top, 'launcher-error-modal-title');
    const texts = await page.locator('.message-modal-copy').allTextContents();
    assert.deepEqual(texts, ['Failed to fetch update manifest: timeout', 'Failed to fetch update manifest: timeout']);
    await page.getByRole('button', { name: 'OK' }).click();
    assert.deepEqual(await page.locator('.login-modal-kicker').allTextContents(), ['Launcher update failed']);
    await page.getByRole('button', { name: 'Close Launcher', exact: true }).click();
    await page.waitForFunction(() => window.__bridgeCalls.some((call) => call.command === 'close_window'));
    const after = await calls(page);
    assert.ok(!after.includes('auth_session'), 'no session restore after a fatal failure');
    await page.close();
  });

  const updateCases = [
    {
      name: 'an install that answers stops the flow and keeps the download text',
      install: { value: null },
      status: 'Launcher update required. Downloading mandatory update.',
      fatal: [],
    },
    {
      name: 'a failed install opens the fatal dialog with its text',
      install: { failure: '' },
      status: 'Launcher update failed.',
      fatal: ['Launcher update failed.'],
    },
  ];
  for (const row of updateCases) {
    test(`mandatory update: ${row.name}`, async () => {
      const page = await openPage(shared.browser, shared.site.origin, {
        check_self_update: { value: { updateAvailable: true } },
        install_self_update: row.install,
      });
      await page.waitForFunction(() => window.__bridgeCalls.some((call) => call.command === 'install_self_update'));
      await waitForStatus(page, row.status);
      assert.deepEqual(await page.locator('.message-modal-copy').allTextContents(), row.fatal);
      assert.ok(!(await calls(page)).includes('auth_storage_self_check'));
      assert.ok(await page.locator('.launch-button').isDisabled());
      await page.close();
    });
  }

  // A reason can carry a long path without blanks; the dialog wraps it inside its box, and neither the
  // dialog nor the status line that repeats the reason moves the page behind or makes it scroll.
  const LONG_PATH = `/home/player/.cache/launcher/${'a'.repeat(1000 - 30)}`;
  const reasonCases = [
    { name: 'a short reason', reason: 'Launcher update 0.2.0 could not be installed: No space left on device' },
    { name: 'a 1,000-byte path without blanks', reason: `Launcher update 0.2.0 could not be installed: ${LONG_PATH}` },
  ];
  for (const row of reasonCases) {
    test(`mandatory update: ${row.name} stays inside the dialog and the page behind keeps its place`, async () => {
      const page = await openPage(shared.browser, shared.site.origin, {
        check_self_update: { value: { updateAvailable: true } },
        install_self_update: { hold: true },
      });
      await waitForStatus(page, 'Launcher update required. Downloading mandatory update.');
      const layout = () =>
        page.evaluate(() => {
          const box = (selector) => {
            const { left, top, right, bottom } = document.querySelector(selector).getBoundingClientRect();
            return { left, top, right, bottom };
          };
          const shell = document.querySelector('.launcher-shell');
          return {
            shell: box('.launcher-shell'),
            logo: box('.hero-logo'),
            footer: box('.patch-footer'),
            launch: box('.launch-button'),
            scrolled: [window.scrollX, window.scrollY, shell.scrollLeft, shell.scrollTop],
            overflow: [document.scrollingElement.scrollWidth - innerWidth, shell.scrollWidth - shell.clientWidth],
          };
        });
      const before = await layout();
      await page.evaluate((failure) => window.__release('install_self_update', { failure }), row.reason);
      await waitForStatus(page, row.reason);
      assert.equal(await page.locator('.message-modal-copy').textContent(), row.reason);
      assert.deepEqual(await layout(), before);
      assert.deepEqual(before.overflow, [0, 0]);
      const dialog = await page.evaluate(() => {
        const box = document.querySelector('.message-modal');
        const copy = document.querySelector('.message-modal-copy');
        const { left, top, right, bottom } = box.getBoundingClientRect();
        const inWindow = left >= 0 && top >= 0 && right <= innerWidth && bottom <= innerHeight;
        return { inWindow, boxOverflow: box.scrollWidth - box.clientWidth, copyOverflow: copy.scrollWidth - copy.clientWidth };
      });
      assert.deepEqual(dialog, { inWindow: true, boxOverflow: 0, copyOverflow: 0 });
      await page.close();
    });
  }

  test('a session whose user has an empty name stays signed out and explains why', async () => {
    const page = await openPage(shared.browser, shared.site.origin, { ...SIGNED_IN, auth_session: { value: { user: { username: '' } } } });
    await waitForStatus(page, 'Login required before starting.');
    assert.deepEqual(await dialogTitles(page), ['Login to Grey Hollows', 'Unable to Continue']);
    assert.equal(
      await page.locator('.message-modal-copy').textContent(),
      'Saved launcher login is missing the account login_name. Please sign in again once.',
    );
    assert.equal(await page.locator('.plain-action').first().textContent(), 'Login');
    assert.ok(!(await calls(page)).includes('fetch_one_time_key'));
    await page.close();
  });

  test('a failed key refresh keeps the session, leaves the launch button disabled and says so', async () => {
    const page = await openPage(shared.browser, shared.site.origin, {
      ...SIGNED_IN,
      check_self_update: { hold: true },
      fetch_one_time_key: { failure: 'Failed to fetch one-time key: 503' },
    });
    await answerUpdateCheckAfterList(page);
    await waitForStatus(page, 'Signed in, but unable to refresh the launch key.');
    assert.equal(await page.locator('.message-modal-copy').textContent(), 'Failed to fetch one-time key: 503');
    await page.getByRole('button', { name: 'OK' }).click();
    assert.equal(await page.locator('.plain-label-highlight').textContent(), 'ashwarden');
    assert.equal(await page.locator('.launch-button').textContent(), 'Launch');
    assert.ok(await page.locator('.launch-button').isDisabled());
    await page.close();
  });

  test('a failed platform query falls back to "unknown" and shows the failure', async () => {
    const page = await openPage(shared.browser, shared.site.origin, { ...SIGNED_IN, launcher_platform: { failure: '' } });
    await waitForStatus(page, 'Launcher ready. Sign in completed.');
    assert.equal(await page.locator('.message-modal-copy').textContent(), 'Unable to determine launcher platform.');
    await page.close();
  });
});
