import { describe, expect, test } from 'vitest';
import { connectBridge } from '../../src/bridge/bridge';
import { deriveState, effectiveWinePrefix, initialPageState } from '../../src/state/pageState';
import { resolveSiteAddresses, SiteLinks } from '../../src/state/siteLinks';

describe('derived state', () => {
  const ready = { ...initialPageState(), signedIn: true, accountName: 'ashwarden', oneTimeKey: 'k' };
  test('signed in with a name and a key the launch is ready and enabled', () => {
    expect(deriveState(ready)).toMatchObject({ launchReady: true, launchDisabled: false });
  });
  test.each(['updateBusy', 'authBusy', 'fatalOpen', 'errorOpen', 'unsupportedOpen', 'clientSetupRequired', 'launching', 'patchCheckRunning'] as const)(
    '%s disables the launch',
    (flag) => {
      expect(deriveState({ ...ready, [flag]: true }).launchDisabled).toBe(true);
    },
  );
  test.each(['start', 'repack', 'download'] as const)('a running %s job disables the launch', (kind) => {
    expect(deriveState({ ...ready, runningJobs: [{ kind }] }).launchDisabled).toBe(true);
  });
  test('the progress display flags alone disable nothing', () => {
    expect(deriveState({ ...ready, patchBusy: true, repacking: true })).toMatchObject({ launchDisabled: false, repackDisabled: false, repackRunning: false });
  });
  test('without a key the launch is not ready', () => {
    expect(deriveState({ ...ready, oneTimeKey: '' })).toMatchObject({ launchReady: false, launchDisabled: true });
  });
  test.each([
    [[], 'default'],
    [[{ key: 'a', label: 'A', default: false }, { key: 'b', label: 'B', default: true }], 'b'],
    [[{ key: 'a', label: 'A', default: false }], 'a'],
  ])('default client key of %j is %s', (epicOptions, key) => {
    expect(deriveState({ ...ready, epicOptions }).defaultEpicKey).toBe(key);
  });
  test.each([
    ['  /home/p/prefix ', '/home/p/prefix'],
    ['/path/to/prefix', ''],
    [' /path/to/prefix ', ''],
    ['   ', ''],
  ])('Wine prefix %j goes out as %j', (prefix, effective) => {
    expect(effectiveWinePrefix(prefix)).toBe(effective);
  });
});

describe('site addresses', () => {
  test('inside the launcher the data requests go to the site', () => {
    const addresses = resolveSiteAddresses(true, 'http://page.local');
    expect(addresses.news).toBe(`${SiteLinks.siteOrigin}/api/news?page=1&page_size=3`);
    expect(addresses.launcherClients).toBe(`${SiteLinks.siteOrigin}/api/launcher/clients`);
    expect(addresses.newsItemPrefix).toBe('/news');
  });
  test('outside the launcher they go to the page origin; the site links never do', () => {
    const addresses = resolveSiteAddresses(false, 'http://127.0.0.1:5173');
    expect(addresses.news).toBe('http://127.0.0.1:5173/api/news?page=1&page_size=3');
    expect(addresses.register).toBe(`${SiteLinks.siteOrigin}/register`);
  });
});

describe('bridge', () => {
  test('without the launcher global every command yields nothing', async () => {
    const bridge = connectBridge(undefined);
    expect(bridge.insideLauncher).toBe(false);
    expect(bridge.listen).toBeNull();
    await expect(bridge.invoke('auth_session')).resolves.toBeUndefined();
  });
  test('commands go out with an argument object, failures come back as the launcher gave them', async () => {
    const seen: unknown[] = [];
    const bridge = connectBridge({
      invoke: async (command, args) => {
        seen.push([command, args]);
        if (command === 'logout') throw 'Logout failed with status 500 Internal Server Error';
        return { os: 'linux' };
      },
    });
    await expect(bridge.invoke('launcher_platform')).resolves.toEqual({ os: 'linux' });
    await expect(bridge.invoke('logout')).rejects.toBe('Logout failed with status 500 Internal Server Error');
    expect(seen).toEqual([['launcher_platform', {}], ['logout', {}]]);
  });
  test('a listener gets the payload out of the launcher\'s {event, payload} message', async () => {
    const callbacks: ((message: { event: string; payload: unknown }) => void)[] = [];
    const bridge = connectBridge({ listen: async (_event, callback) => (callbacks.push(callback), () => {}) });
    const payloads: unknown[] = [];
    await bridge.listen!('game-patch-progress', (payload) => payloads.push(payload));
    callbacks[0]({ event: 'game-patch-progress', payload: { stage: 'downloading' } });
    expect(payloads).toEqual([{ stage: 'downloading' }]);
  });
});
