import { chooseSelection, clientEntries, FALLBACK_CLIENT } from '../clients/clientList';
import type { ClientSettingsStore } from '../clients/clientSettings';
import type { PageState } from '../state/pageState';
import { readCappedJson } from './cappedJson';
import { showError, type PageContext } from './pageContext';
import { loadSettingsIntoPage, schedulePatchCheck } from './patchCheck';

/** Reads the site's client list into `epicOptions` (a single "Default" entry on failure), then runs a check. */
export async function loadClients(context: PageContext, settings: ClientSettingsStore): Promise<void> {
  const { store } = context;
  try {
    const response = await fetch(context.addresses.launcherClients);
    if (!response.ok) throw new Error(`Launcher clients request failed with ${response.status}`);
    const entries = clientEntries(await readCappedJson(response));
    if (entries.length === 0) throw new Error('Launcher clients response did not include any visible game clients.');
    const selected = chooseSelection(entries, settings.storedSelection());
    store.update({ epicOptions: entries, selectedEpicKey: selected });
    settings.storeSelection(selected);
  } catch (failure) {
    console.warn('Failed to load launcher epics, using default profile.', failure);
    showError(context, failure, 'Failed to load launcher profiles.');
    store.update({ epicOptions: [FALLBACK_CLIENT], selectedEpicKey: FALLBACK_CLIENT.key });
    settings.storeSelection(FALLBACK_CLIENT.key);
  }
  store.update({ clientsLoaded: true });
  void context.extensions.runPatchCheck();
}

type SelectionInputs = Pick<PageState, 'clientsLoaded' | 'selectedEpicKey' | 'appliedEpicKey'>;
const selectionInputs = ({ clientsLoaded, selectedEpicKey, appliedEpicKey }: PageState): SelectionInputs => ({
  clientsLoaded,
  selectedEpicKey,
  appliedEpicKey,
});

/**
 * The selection rule: once the list has arrived, a new selection is stored, its settings are loaded into
 * the fields and a check is scheduled. It runs after the code that changed its inputs returns or reaches
 * its next wait (a microtask), so that code's synchronous step finishes first. Returns the unsubscriber.
 */
export function watchSelection(context: PageContext, settings: ClientSettingsStore): () => void {
  const { store } = context;
  let seen = selectionInputs(store.get());
  let pending = false;
  const apply = () => {
    pending = false;
    const { clientsLoaded, selectedEpicKey, appliedEpicKey } = store.get();
    if (!clientsLoaded || selectedEpicKey === '' || selectedEpicKey === appliedEpicKey) return;
    store.update({ appliedEpicKey: selectedEpicKey });
    settings.storeSelection(selectedEpicKey);
    loadSettingsIntoPage(context, settings, selectedEpicKey);
    schedulePatchCheck(context);
  };
  return store.subscribe(() => {
    const now = selectionInputs(store.get());
    const changed = (Object.keys(now) as (keyof SelectionInputs)[]).some((name) => now[name] !== seen[name]);
    seen = now;
    if (!changed || pending) return;
    pending = true;
    queueMicrotask(apply);
  });
}
