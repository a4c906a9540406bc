import type { NativeBridge } from '../bridge/bridge';
import { clientSettingsStore, type SettingsStorage } from '../clients/clientSettings';
import { loadClients, watchSelection } from './clientProfiles';
import { launchGame } from './launchFlow';
import { loadNews } from './newsFlow';
import { createPageContext, type PageContext } from './pageContext';
import { runPatchCheck } from './patchCheck';
import { browseClientFolder, closeSettings, openUnsupportedConfig, repackClient, saveSettings } from './settingsFlow';
import { slideTimer } from './slideTimer';

export interface LauncherContext {
  context: PageContext;
  settings: ReturnType<typeof clientSettingsStore>;
}

/** The whole page's context: every flow plugged in and the selection rule watching the state. */
export function createLauncherContext(bridge: NativeBridge, pageOrigin: string, storage: SettingsStorage): LauncherContext {
  const settings = clientSettingsStore(storage);
  const context = createPageContext(bridge, pageOrigin, (page) => ({
    runPatchCheck: (options) => runPatchCheck(page, settings, options),
    loadClients: () => loadClients(page, settings),
    loadNews: () => loadNews(page),
    startSlideTimer: slideTimer(page),
    launchGame: () => launchGame(page),
    saveSettings: () => saveSettings(page, settings),
    closeSettings: () => closeSettings(page, settings),
    browseClientFolder: () => browseClientFolder(page, settings),
    repackClient: () => repackClient(page),
    openUnsupportedConfig: () => openUnsupportedConfig(page),
  }));
  watchSelection(context, settings);
  return { context, settings };
}
