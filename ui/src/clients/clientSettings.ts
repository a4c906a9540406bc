import { effectiveWinePrefix, PLACEHOLDER_PREFIX, type ClientEntry } from '../state/pageState';

/** The part of the web view's local storage that the page uses; values are texts. */
export type SettingsStorage = Pick<Storage, 'getItem' | 'setItem'>;

export interface ClientSettings {
  clientFolder: string;
  winePrefix: string;
}

const ACTIVE_KEY = 'launcher.activeEpicProfile';
const storedName = (field: 'clientFolder' | 'winePrefix', versionKey: string) => `launcher.${field}.${versionKey || 'default'}`;

/** Per client version settings and the selection, kept in local storage. Nothing is ever removed. */
export function clientSettingsStore(storage: SettingsStorage) {
  return {
    storedSelection: (): string => storage.getItem(ACTIVE_KEY) ?? '',
    storeSelection: (key: string): void => storage.setItem(ACTIVE_KEY, key || 'default'),
    /** The stored folder (empty when none) and prefix (the placeholder when none or empty). */
    load: (versionKey: string): ClientSettings => ({
      clientFolder: storage.getItem(storedName('clientFolder', versionKey)) ?? '',
      winePrefix: storage.getItem(storedName('winePrefix', versionKey)) || PLACEHOLDER_PREFIX,
    }),
    /** Writes both values exactly as they stand in the fields. */
    save: (versionKey: string, settings: ClientSettings): void => {
      storage.setItem(storedName('clientFolder', versionKey), settings.clientFolder);
      storage.setItem(storedName('winePrefix', versionKey), settings.winePrefix);
    },
  };
}

export type ClientSettingsStore = ReturnType<typeof clientSettingsStore>;

/** Whether a folder or a real prefix is configured. */
export function isConfigured(settings: ClientSettings): boolean {
  return settings.clientFolder.trim() !== '' || effectiveWinePrefix(settings.winePrefix) !== '';
}

/** The footer's version picker: the list has arrived, offers a choice, and some version has stored settings. */
export function showVersionPicker(clientsLoaded: boolean, entries: ClientEntry[], settings: ClientSettingsStore): boolean {
  return clientsLoaded && entries.length > 1 && entries.some((entry) => isConfigured(settings.load(entry.key)));
}
