import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { NEWS, SIGNED_IN, SITE, SITE_ORIGIN, argsOf, openPage, openSignedIn, sharedBrowser, waitForStatus } from './harness.mjs';

const shared = sharedBrowser(before, after);
const open = (answers, options, query = '') => openPage(shared.browser, shared.site.origin, answers, query, options);
const dialogTitles = (page) => page.$$eval('[aria-modal="true"] .login-heading', (nodes) => nodes.map((node) => node.textContent));
const SIGNED_OUT = { ...SIGNED_IN, auth_session: { value: { user: null } } };

const signedInPage = (answers, options) => openSignedIn(shared, answers, options);

describe('top bar', () => {
  test('a press on empty bar space starts a window drag with any button; presses on links and buttons do not', async () => {
    const page = await signedInPage({ start_window_drag: { failure: 'drag refused' } });
    const bar = await page.locator('.launcher-topbar').boundingBox();
    const gap = { x: bar.width / 2, y: bar.y + bar.height / 2 };
    for (const button of ['left', 'right', 'middle']) {
      await page.mouse.move(gap.x, gap.y);
      await page.mouse.down({ button });
      await page.mouse.up({ button });
    }
    for (const selector of ['.nav-item', '.plain-action', '.launcher-user-label', '.close-button']) {
      const target = await page.locator(selector).first().boundingBox();
      await page.mouse.move(target.x + target.width / 2, target.y + target.height / 2);
      await page.mouse.down({ button: 'right' });
      await page.mouse.up({ button: 'right' });
    }
    // Three presses on empty space, one on the user label (no control); the failure is ignored.
    assert.equal((await argsOf(page, 'start_window_drag')).length, 4);
    assert.deepEqual(await dialogTitles(page), []);
    await page.close();
  });

  test('links open in a new window without referrer, all on the site origin; preview mode marks the shell', async () => {
    const page = await open(null, {}, '?preview=1');
    await page.locator('#login-username').waitFor();
    const links = await page.$$eval('main a', (nodes) => nodes.map((node) => [node.textContent.trim(), node.getAttribute('href'), node.target, node.rel]));
    assert.deepEqual(links.slice(0, 4), [
      ['Home', `${SITE_ORIGIN}/`, '_blank', 'noreferrer'],
      ['Register', `${SITE_ORIGIN}/register`, '_blank', 'noreferrer'],
      ['Terms of Use', `${SITE_ORIGIN}/termsofuse`, '_blank', 'noreferrer'],
      ['FAQ', `${SITE_ORIGIN}/faq`, '_blank', 'noreferrer'],
    ]);
    assert.ok(links.every(([, href, target, rel]) => href.startsWith(`${SITE_ORIGIN}/`) && target === '_blank' && rel === 'noreferrer'));
    assert.equal(await page.locator('main').getAttribute('class'), 'launcher-shell launcher-preview-mode');
    await page.close();
  });
});

describe('sign-in and sign-out', () => {
  test('the dialog reads "Signing in..." through the key refresh, check and download, then closes signed in', async () => {
    const page = await open({ ...SIGNED_OUT, check_game_patches: { value: { patchAvailable: true, fileCount: 1 } }, download_game_patches: { hold: true } });
    await waitForStatus(page, 'Login required before starting.');
    await page.evaluate(() => (window.__answers.auth_session = { value: { user: { username: 'ashwarden' } } }));
    await page.locator('#login-username').fill('  ashwarden ');
    await page.locator('#login-password').fill(' secret ');
    await page.locator('#login-password').press('Enter');
    await page.waitForFunction(() => window.__bridgeCalls.some((call) => call.command === 'download_game_patches'));
    assert.equal(await page.locator('.login-modal button[type="submit"]').textContent(), 'Signing in...');
    assert.ok(await page.locator('.login-modal button[type="submit"]').isDisabled());
    assert.deepEqual(await argsOf(page, 'login'), [{ username: 'ashwarden', password: ' secret ' }]);
    await page.evaluate(() => window.__release('download_game_patches', { value: { fileCount: 1 } }));
    await page.locator('.login-modal').waitFor({ state: 'detached' });
    await waitForStatus(page, 'Launcher ready. Sign in completed.');
    assert.equal(await page.locator('.launcher-user-label').textContent(), 'Logged in as ashwarden');
    assert.equal(await page.locator('.launch-button').textContent(), 'Start Game');
    await page.close();
  });

  test('a sign-in whose restore finds no user name still closes the dialog but stays signed out', async () => {
    const page = await open(SIGNED_OUT);
    await waitForStatus(page, 'Login required before starting.');
    await page.evaluate(() => (window.__answers.auth_session = { value: { user: { username: '' } } }));
    await page.locator('#login-username').fill(' ashwarden ');
    await page.locator('.login-modal button[type="submit"]').click();
    await waitForStatus(page, 'Launcher ready. Sign in completed.');
    await page.locator('#login-username').waitFor({ state: 'detached' });
    assert.equal(await page.locator('.plain-action').first().textContent(), 'Login');
    assert.equal(await page.locator('.launch-button').textContent(), 'Launch');
    assert.ok(await page.locator('.launch-button').isDisabled());
    await page.close();
  });

  test('a failed sign-in shows its text in the dialog and in the error dialog; the dialog stays for another try', async () => {
    const page = await open({ ...SIGNED_OUT, login: { failure: 'Invalid username or password.' } });
    await waitForStatus(page, 'Login required before starting.');
    await page.locator('#login-username').fill('ashwarden');
    await page.locator('.login-modal button[type="submit"]').click();
    await page.locator('.modal-error').waitFor();
    assert.equal(await page.locator('.modal-error [role="alert"]').textContent(), 'Invalid username or password.');
    assert.equal(await page.locator('.message-modal-copy').textContent(), 'Invalid username or password.');
    await page.getByRole('button', { name: 'OK' }).click();
    assert.equal(await page.locator('.login-modal button[type="submit"]').textContent(), 'Login');
    await page.close();
  });

  test('"Create Account" hands the register address to the system browser', async () => {
    const page = await open(SIGNED_OUT);
    await page.getByRole('button', { name: 'Create Account' }).click();
    await page.waitForFunction(() => window.__openedUrls.length === 1);
    assert.deepEqual(await page.evaluate(() => window.__openedUrls), [`${SITE_ORIGIN}/register`]);
    await page.close();
  });

  const signOutCases = [
    { name: 'signs out and asks for sign-in again', answer: { value: null }, status: 'Login required before starting.', account: 'Login', login: true },
    { name: 'failing keeps the session and shows why', answer: { failure: 'Logout failed with status 500 Internal Server Error' }, status: 'Logout failed with status 500 Internal Server Error', account: 'Logout', login: false },
  ];
  for (const row of signOutCases) {
    test(`sign-out after confirmation ${row.name}`, async () => {
      const page = await signedInPage({ logout: row.answer });
      await page.getByRole('button', { name: 'Logout' }).click();
      assert.deepEqual(await dialogTitles(page), ['Remove Saved Login?']);
      await page.getByRole('button', { name: 'Log Out' }).click();
      await waitForStatus(page, row.status);
      assert.equal(await page.locator('.plain-action').first().textContent(), row.account);
      assert.equal(await page.locator('#login-username').count(), row.login ? 1 : 0);
      await page.close();
    });
  }
});

describe('game start', () => {
  const launchCases = [
    { name: 'empty folder sends an empty version key', os: 'linux', folder: '', prefix: '/wine/k', sent: { clientFolder: '', clientVersionKey: '', winePrefix: '/wine/k' } },
    { name: 'a folder of blanks goes as typed, with an empty key', os: 'linux', folder: '   ', prefix: ' /wine/k ', sent: { clientFolder: '   ', clientVersionKey: '', winePrefix: '/wine/k' } },
    { name: 'the placeholder prefix goes out as null', os: 'linux', folder: '/games/k', prefix: '', sent: { clientFolder: '/games/k', clientVersionKey: 'kestrix', winePrefix: null } },
    { name: 'a prefix of blanks goes out as null', os: 'linux', folder: '/games/k', prefix: '   ', sent: { clientFolder: '/games/k', clientVersionKey: 'kestrix', winePrefix: null } },
    { name: 'no prefix off Linux', os: 'windows', folder: ' /games/k', prefix: '/wine/k', sent: { clientFolder: ' /games/k', clientVersionKey: 'kestrix', winePrefix: null } },
  ];
  for (const row of launchCases) {
    test(`launch arguments: ${row.name}`, async () => {
      const storage = { 'launcher.clientFolder.kestrix': row.folder, 'launcher.winePrefix.kestrix': row.prefix };
      const page = await signedInPage({ launcher_platform: { value: { os: row.os } } }, { storage });
      await page.locator('.launch-button').click();
      await waitForStatus(page, 'Game launch requested.');
      assert.deepEqual(await argsOf(page, 'launch_game'), [{ accountName: 'ashwarden', oneTimeKey: 'k-123', ...row.sent }]);
      await page.close();
    });
  }

  test('after a failure the button stays locked for 1100 ms, then the page is back where it was', async () => {
    const page = await signedInPage({ launch_game: { hold: true } }, { clock: true });
    await page.locator('.launch-button').click();
    await waitForStatus(page, 'Starting for ashwarden.');
    assert.equal(await page.locator('.launch-button').textContent(), 'Launching...');
    // The page's time stands still from before the failure: the lock ends only as the test moves it.
    await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 60_000);
    await page.evaluate(() => window.__release('launch_game', { failure: 'Failed to start RErudu.exe: Exec format error' }));
    await waitForStatus(page, 'Failed to start RErudu.exe: Exec format error');
    await page.getByRole('button', { name: 'OK' }).click();
    await page.locator('.launch-button').click({ force: true });
    await page.clock.runFor(1099);
    assert.equal(await page.locator('.launch-button').textContent(), 'Launching...');
    assert.ok(await page.locator('.launch-button').isDisabled());
    await page.clock.runFor(1);
    await page.waitForFunction(() => document.querySelector('.launch-button').textContent === 'Start Game');
    assert.equal((await argsOf(page, 'launch_game')).length, 1);
    assert.ok(await page.locator('.launch-button').isEnabled());
    assert.equal(await page.locator('.patch-message').textContent(), 'Failed to start RErudu.exe: Exec format error');
    await page.close();
  });
});

describe('news', () => {
  const titles = (page) => page.$$eval('.hero-news-list > *', (nodes) => nodes.map((node) => node.querySelector('.hero-news-item-title')?.textContent ?? null));
  const newsCases = [
    { name: 'five items show the first three', items: [...NEWS, { slug: 'p4', title: 'Four' }, { slug: 'p5', title: 'Five' }], titles: ['News 1', 'News 2', 'News 3'] },
    { name: 'a single item shows one row', items: [NEWS[0]], titles: ['News 1'] },
    { name: 'a blank title is an empty row', items: [NEWS[0], { ...NEWS[1], title: '   ' }, NEWS[2]], titles: ['News 1', null, 'News 3'] },
    { name: 'an empty list keeps the placeholders', items: [], titles: ['Loading latest news...', null, null] },
    // Items of any shape become rows or placeholders; none may break the page.
    { name: 'a null item is an empty row', items: [NEWS[0], null, NEWS[2]], titles: ['News 1', null, 'News 3'] },
    { name: 'a title that is not text is an empty row', items: [NEWS[0], { ...NEWS[1], title: 42 }, { ...NEWS[2], title: { text: 'x' } }], titles: ['News 1', null, null] },
    { name: 'an item that is not an object is an empty row', items: [NEWS[0], 'News 2', [NEWS[2]]], titles: ['News 1', null, null] },
  ];
  for (const row of newsCases) {
    test(row.name, async () => {
      const page = await signedInPage({}, { site: { news: SITE.envelope(row.items) } });
      await page.waitForFunction(() => window.__storageWrites.length > 0);
      await page.waitForFunction((want) => document.querySelector('.hero-news-item-title')?.textContent === want, row.titles[0]);
      assert.deepEqual(await titles(page), row.titles);
      await page.close();
    });
  }

  test('a region that fails to render goes alone: the top bar with its close button and the footer stay', async () => {
    // No answer of the site can make a region fail any more, so the page is handed a news item that
    // throws when read, standing for any fault while the news region renders.
    const unreadableFirstItem = () => {
      window.__errors = [];
      const error = console.error;
      console.error = (...args) => (window.__errors.push(String(args[0])), error(...args));
      const parse = JSON.parse;
      JSON.parse = function (...args) {
        const body = parse.apply(this, args);
        const items = body?.data?.items;
        if (Array.isArray(items) && typeof items[0]?.title === 'string') items[0] = new Proxy({}, { get: () => { throw new Error('unreadable news item'); } });
        return body;
      };
    };
    const page = await open({ ...SIGNED_IN, check_self_update: { value: { updateAvailable: false } } }, { init: unreadableFirstItem });
    await page.waitForFunction(() => document.querySelector('.hero-stage') === null);
    await waitForStatus(page, 'Launcher ready. Sign in completed.');
    assert.equal(await page.locator('.launcher-topbar .close-button').count(), 1);
    assert.equal(await page.locator('.launch-button').count(), 1);
    assert.deepEqual(await page.evaluate(() => window.__errors), ['The hero stage failed to render.']);
    await page.close();
  });

  test('rows link to the item on the site; an item without slug links to the news list', async () => {
    const items = [NEWS[0], { title: 'No slug', author: 'system' }];
    const page = await signedInPage({}, { site: { news: SITE.envelope({ items }) } });
    await page.waitForFunction(() => document.querySelectorAll('.hero-news-item-title').length === 2);
    const rows = await page.$$eval('a.hero-news-item', (nodes) => nodes.map((node) => [node.getAttribute('href'), node.querySelector('.hero-news-item-meta').textContent]));
    assert.deepEqual(rows, [
      [`${SITE_ORIGIN}/news/post-1`, 'by author1 / 1 days ago'],
      [`${SITE_ORIGIN}/news`, 'by system / '],
    ]);
    assert.equal(await page.locator('.hero-news-more').getAttribute('href'), `${SITE_ORIGIN}/news`);
    await page.close();
  });

  test('an author, age or slug that is not text shows as nothing and links to the news list', async () => {
    const items = [{ slug: 7, title: 'Odd fields', author: { name: 'x' }, age: null }];
    const page = await signedInPage({}, { site: { news: SITE.envelope({ items }) } });
    await page.waitForFunction(() => document.querySelector('.hero-news-item-title')?.textContent === 'Odd fields');
    const rows = await page.$$eval('a.hero-news-item', (nodes) => nodes.map((node) => [node.getAttribute('href'), node.querySelector('.hero-news-item-meta').textContent]));
    assert.deepEqual(rows, [[`${SITE_ORIGIN}/news`, 'by  / ']]);
    await page.close();
  });

  test('a failed news request keeps the placeholders and shows the failure', async () => {
    const page = await signedInPage({}, { site: { news: { status: 503, body: '' } } });
    await page.locator('.message-modal-copy').waitFor();
    assert.equal(await page.locator('.message-modal-copy').textContent(), 'Error: News request failed with 503');
    assert.deepEqual(await titles(page), ['Loading latest news...', null, null]);
    await page.close();
  });
});

describe('featured slides', () => {
  test('every 7000 ms the next slide fades in over 420 ms while the old one fades out over 320 ms', async () => {
    const page = await shared.browser.newPage({ viewport: { width: 1224, height: 731 } });
    // Time stands still from before the page loads, so the timer's start is known exactly.
    await page.clock.install({ time: 0 });
    await page.clock.pauseAt(1000);
    await page.goto(`${shared.site.origin}/launcher.html`);
    await page.locator('.hero-featured-kicker').waitFor();
    const shown = () => page.$$eval('.hero-featured-frame', (nodes) => nodes.map((node) => [node.querySelector('.hero-featured-kicker').textContent, node.classList.contains('hero-featured-frame-leaving')]));
    assert.deepEqual(await shown(), [['Support', false]]);
    assert.equal(await page.locator('.hero-featured-panel').getAttribute('href'), `${SITE_ORIGIN}/donate`);
    await page.clock.runFor(6990);
    assert.deepEqual(await shown(), [['Support', false]]);
    await page.clock.runFor(20);
    assert.deepEqual(await shown(), [['Progress', false], ['Support', true]]);
    // Read from the style: the fades run on real time, not on the page's fake clock, and on a busy
    // machine the fade-in may be over before the test looks.
    const fades = await page.$$eval('.hero-featured-frame', (nodes) =>
      nodes.map((node) => ['animationName', 'animationDuration', 'animationTimingFunction'].map((name) => getComputedStyle(node)[name])),
    );
    assert.deepEqual(fades, [
      ['featured-fade-in', '0.42s', 'linear'],
      ['featured-fade-out', '0.32s', 'linear'],
    ]);
    assert.equal(await page.locator('.hero-featured-panel').getAttribute('href'), `${SITE_ORIGIN}/changelog`);
    assert.equal(await page.locator('.hero-featured-image').first().getAttribute('src'), '/images/support.webp');
    await page.clock.runFor(330);
    assert.deepEqual(await shown(), [['Progress', false]]);
    await page.clock.runFor(6670);
    assert.deepEqual(await shown(), [['Support', false], ['Progress', true]]);
    await page.close();
  });
});
