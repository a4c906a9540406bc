import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { SIGNED_IN, openPage, openSignedIn, sharedBrowser } from './harness.mjs';

const shared = sharedBrowser(before, after);

const signedInPage = () => openSignedIn(shared);

const box = (page, selector) => page.locator(selector).first().boundingBox();

describe('page shell', () => {
  test('fixed geometry at 1224 x 731 with the fonts and pictures loaded', async () => {
    const page = await signedInPage();
    await page.evaluate(() => document.fonts.ready);
    assert.equal((await box(page, '.launcher-topbar')).height, 32);
    const featured = await box(page, '.hero-featured-panel');
    assert.deepEqual([featured.width, featured.height], [633, 224]);
    assert.equal(Math.round((await box(page, '.hero-logo')).width * 100) / 100, 342.72);
    const loaded = await page.evaluate(async () => {
      const images = [...document.images];
      await Promise.all(images.map((image) => image.decode().catch(() => null)));
      return {
        images: images.map((image) => [image.getAttribute('src'), image.naturalWidth]),
        // No rule asks for weight 500, so the web view never loads it; it must still be served.
        fonts: [...document.fonts].map((face) => `${face.family} ${face.weight} ${face.status}`).sort(),
        medium: (await fetch('/fonts/noto-sans-v42-latin-500.woff2')).headers.get('content-type'),
      };
    });
    assert.deepEqual(loaded.images, [
      ['/images/launcher/background.webp', 1536],
      ['/images/progress.webp', 960],
      ['/images/launcher/logo.webp', 1171],
    ]);
    assert.deepEqual(loaded.fonts, ['Forum 400 loaded', 'Noto Sans 400 loaded', 'Noto Sans 500 unloaded', 'Noto Sans 700 loaded']);
    assert.equal(loaded.medium, 'font/woff2');
    const scroll = await page.evaluate(() => [document.documentElement.scrollHeight, document.documentElement.clientHeight, getComputedStyle(document.body).overflow]);
    assert.ok(scroll[0] <= scroll[1], `page scrolls: ${scroll}`);
    assert.equal(scroll[2], 'hidden');
    await page.close();
  });

  test('dialog widths: sign-in 430px, settings 560px, message 460px', async () => {
    const signedOut = await openPage(shared.browser, shared.site.origin, null);
    await signedOut.locator('#login-username').waitFor();
    assert.equal((await box(signedOut, '.login-modal')).width, 430);
    await signedOut.close();

    const page = await signedInPage();
    await page.getByRole('button', { name: 'Config' }).click();
    assert.equal((await box(page, '.settings-modal')).width, 560);
    await page.getByRole('button', { name: 'Cancel' }).click();
    await page.evaluate(() => window.__emit('self-update-progress', { stage: 'idle' }));
    await page.close();

    const failing = await openPage(shared.browser, shared.site.origin, { check_self_update: { failure: 'down' } });
    await failing.locator('.message-modal').first().waitFor();
    assert.equal((await box(failing, '.message-modal')).width, 460);
    await failing.close();
  });

  test('native dialog buttons have no border and 13px text; the kit buttons keep their 1px border and 11px', async () => {
    const page = await openPage(shared.browser, shared.site.origin, { ...SIGNED_IN, auth_session: { value: { user: { username: '' } } } });
    await page.getByRole('button', { name: 'OK' }).waitFor();
    const look = (name) =>
      page.locator('[aria-modal="true"]').getByRole('button', { name, exact: true }).evaluate((node) => {
        const style = getComputedStyle(node);
        return [style.borderTopWidth, style.fontSize];
      });
    assert.deepEqual(await look('OK'), ['0px', '13px']);
    assert.deepEqual(await look('Login'), ['1px', '11px']);
    await page.close();
  });

  test('the context menu is suppressed everywhere and shell text cannot be selected', async () => {
    const page = await openPage(shared.browser, shared.site.origin, null);
    await page.locator('#login-username').waitFor();
    const prevented = await page.evaluate(() =>
      ['.patch-message', '.login-modal', 'body'].map((selector) => {
        const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
        document.querySelector(selector).dispatchEvent(event);
        return event.defaultPrevented;
      }),
    );
    assert.deepEqual(prevented, [true, true, true]);
    const selectable = await page.evaluate(() =>
      ['.launcher-topbar', '.patch-message', '.hero-featured-title', '#login-username'].map((selector) => getComputedStyle(document.querySelector(selector)).userSelect),
    );
    assert.deepEqual(selectable, ['none', 'none', 'none', 'text']);
    await page.close();
  });

  test('hovering a top-bar link keeps its colour; hovering the close button tints it', async () => {
    const page = await signedInPage();
    const colours = async (selector) =>
      page.locator(selector).first().evaluate((node) => [getComputedStyle(node).color, getComputedStyle(node).backgroundColor]);
    const linkBefore = await colours('.nav-item');
    await page.locator('.nav-item').first().hover();
    assert.deepEqual(await colours('.nav-item'), linkBefore);
    await page.locator('.plain-action').first().hover();
    assert.equal((await colours('.plain-action'))[0], linkBefore[0]);
    await page.locator('.close-button').hover();
    // The tint fades in; its end is waited for, not a time that a busy machine may outrun.
    await page.locator('.close-button').evaluate((node) => Promise.all(node.getAnimations().map((fade) => fade.finished)));
    assert.equal((await colours('.close-button'))[1], 'rgba(170, 104, 47, 0.18)');
    await page.close();
  });
});

describe('progress display', () => {
  test('an apply event past its total fills the footer to 100; long values stay on one line with an ellipsis', async () => {
    const page = await signedInPage();
    const longName = `data/${'very-long-archive-name-'.repeat(8)}.pak`;
    await page.evaluate((currentFile) => {
      window.__emit('game-patch-progress', {
        stage: 'applying',
        message: 'Applying archive',
        currentFile,
        fileIndex: 4,
        fileCount: 3,
        currentDownloaded: 1310720,
        currentTotal: 2621440,
        totalDownloaded: 900,
        total: 600,
      });
    }, longName);
    await page.waitForFunction(() => document.querySelector('.patch-message')?.textContent === 'Applying archive');
    assert.equal(await page.locator('.patch-percent').textContent(), '100');
    assert.deepEqual(await page.locator('.patch-metric-value').allTextContents(), ['1.3 MB / 2.5 MB', longName, 'File 3 / 3']);
    const bars = await page.locator('.ui-progress').evaluateAll((nodes) => nodes.map((node) => [node.getAttribute('aria-label'), node.getAttribute('aria-valuenow')]));
    assert.deepEqual(bars, [
      ['Current file progress', '100'],
      ['Total patch progress', '100'],
    ]);
    const cut = await page.locator('.patch-metric-value').nth(1).evaluate((node) => {
      const style = getComputedStyle(node);
      return { overflowing: node.scrollWidth > node.clientWidth, oneLine: node.getBoundingClientRect().height < 2 * parseFloat(style.fontSize) + 1, ellipsis: style.textOverflow };
    });
    assert.deepEqual(cut, { overflowing: true, oneLine: true, ellipsis: 'ellipsis' });
    await page.close();
  });

  test('before any event the footer is idle with empty bars', async () => {
    const page = await openPage(shared.browser, shared.site.origin, null);
    await page.locator('#login-username').waitFor();
    assert.equal(await page.locator('.patch-percent').textContent(), '0');
    assert.deepEqual(await page.locator('.patch-metric-value').allTextContents(), ['Not patching', 'Waiting to start', 'Idle']);
    const widths = await page.locator('.ui-progress-fill').evaluateAll((nodes) => nodes.map((node) => node.getBoundingClientRect().width));
    assert.deepEqual(widths, [0, 0]);
    await page.close();
  });
});
