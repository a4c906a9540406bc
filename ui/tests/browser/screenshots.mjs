// Developer aid: writes screenshots of the built page's main states into the folder given (default /tmp).
import { SITE, openPage, openSignedIn, startBrowser, startServer } from './harness.mjs';

const target = process.argv[2] ?? '/tmp';
const site = await startServer();
const browser = await startBrowser();
const shared = { browser, site };
const shoot = (page, name) => page.screenshot({ path: `${target}/launcher-${name}.png` });
const twoClients = {
  site: { clients: SITE.envelope({ clients: [{ key: 'main', label: 'Kestrix', default: true }, { key: 'old', label: 'Old Realm' }] }) },
  storage: { 'launcher.clientFolder.main': '/games/kestrix', 'launcher.winePrefix.main': '/home/player/Games/kestrix-ph' },
};

const signedOut = await openPage(browser, site.origin, null);
await signedOut.waitForTimeout(800);
await shoot(signedOut, 'signed-out');
await signedOut.close();

const failed = await openPage(browser, site.origin, { check_self_update: { failure: 'Failed to fetch update manifest: connection refused' } });
await failed.waitForTimeout(800);
await shoot(failed, 'update-failed');
await failed.close();

// A reason with a long path without blanks wraps inside the dialog.
const installFailed = await openPage(browser, site.origin, {
  check_self_update: { value: { updateAvailable: true } },
  install_self_update: { failure: `Launcher update 0.2.0 could not be installed: /home/player/.cache/launcher/${'a'.repeat(970)}` },
});
await installFailed.waitForTimeout(800);
await shoot(installFailed, 'update-install-failed');
await installFailed.close();

const page = await openSignedIn(shared, {}, twoClients);
await page.waitForTimeout(300);
await shoot(page, 'signed-in');
await page.evaluate(() =>
  window.__emit('game-patch-progress', {
    stage: 'downloading', message: 'Downloading patch 12 -> 13.', currentFile: 'data/ui/interface.kx',
    fileIndex: 1, fileCount: 4, currentDownloaded: 734003, currentTotal: 1310720, totalDownloaded: 3, total: 8,
  }),
);
await page.waitForTimeout(100);
await shoot(page, 'patching');
await page.getByRole('button', { name: 'Config' }).click();
await page.waitForTimeout(300);
await shoot(page, 'settings');
await page.getByRole('button', { name: 'Cancel' }).click();
await page.getByRole('button', { name: 'Logout' }).click();
await page.waitForTimeout(200);
await shoot(page, 'logout-confirm');
await page.close();

const unsupported = await openSignedIn(shared, { check_game_patches: { failure: 'Client executable is not accepted' } });
await unsupported.waitForTimeout(200);
await shoot(unsupported, 'unsupported');
await unsupported.getByRole('button', { name: 'Open Config' }).click();
await unsupported.waitForTimeout(300);
await shoot(unsupported, 'forced-setup');
await unsupported.close();

await browser.close();
site.server.close();
