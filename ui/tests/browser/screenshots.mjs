// Developer aid: writes screenshots of the built page's main states into the folder given (default /tmp).
import { openPage, startBrowser, startServer } from './harness.mjs';

const target = process.argv[2] ?? '/tmp';
const site = await startServer();
const browser = await startBrowser();
const shots = {
  'signed-out': null,
  'signed-in': {
    check_self_update: { value: { updateAvailable: false } },
    auth_session: { value: { user: { username: 'ashwarden' } } },
    fetch_one_time_key: { value: { oneTimeKey: 'k' } },
  },
  'update-failed': { check_self_update: { failure: 'Failed to fetch update manifest: connection refused' } },
};
for (const [name, answers] of Object.entries(shots)) {
  const page = await openPage(browser, site.origin, answers);
  await page.waitForTimeout(800);
  await page.screenshot({ path: `${target}/launcher-${name}.png` });
  if (name === 'signed-in') {
    await page.evaluate(() =>
      window.__emit('game-patch-progress', {
        stage: 'downloading', message: 'Downloading patch 12 -> 13.', currentFile: 'data/ui/interface.kx',
        fileIndex: 1, fileCount: 4, currentDownloaded: 734003, currentTotal: 1310720, totalDownloaded: 3, total: 8,
      }),
    );
    await page.waitForTimeout(100);
    await page.screenshot({ path: `${target}/launcher-patching.png` });
    await page.getByRole('button', { name: 'Config' }).click();
    await page.waitForTimeout(300);
    await page.screenshot({ path: `${target}/launcher-settings.png` });
  }
  await page.close();
}
await browser.close();
site.server.close();
