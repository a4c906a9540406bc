import type { ClientSettingsStore } from '../clients/clientSettings';
import { progressPresets } from '../progress/progressRecord';
import { deriveState } from '../state/pageState';
import { closeLauncher, endJob, showError, startJob, type PageContext } from './pageContext';
import { loadSettingsIntoPage, saveSettingsFromPage } from './patchCheck';

// The settings dialog's actions. During forced setup (opened from the unsupported-client dialog) the
// dialog can only end with a successful check or by closing the launcher.

/** "Open Config" in the unsupported-client dialog. */
export function openUnsupportedConfig(context: PageContext): void {
  context.plain.forcedSetup = true;
  context.store.update({ unsupportedOpen: false, settingsOpen: true });
}

export async function closeSettings(context: PageContext, settings: ClientSettingsStore): Promise<void> {
  if (context.plain.forcedSetup) {
    try {
      await closeLauncher(context);
    } catch {
      window.close();
    }
    return;
  }
  loadSettingsIntoPage(context, settings);
  context.store.update({ settingsOpen: false });
}

function saveAndStoreSelection(context: PageContext, settings: ClientSettingsStore): void {
  saveSettingsFromPage(context, settings);
  settings.storeSelection(context.store.get().selectedEpicKey);
}

export async function saveSettings(context: PageContext, settings: ClientSettingsStore): Promise<void> {
  const { store, plain } = context;
  store.update({ unsupportedOpen: false });
  if (plain.forcedSetup) {
    const checked = await context.extensions.runPatchCheck({ openUnsupportedModal: false, scanConfiguredClients: false, autoDownload: false });
    if (!checked) return;
    saveAndStoreSelection(context, settings);
    plain.forcedSetup = false;
    store.update({ settingsOpen: false });
    return;
  }
  saveAndStoreSelection(context, settings);
  store.update({ settingsOpen: false });
  void context.extensions.runPatchCheck();
}

const PICKER_FAILED = 'Unable to open the client folder picker.';

export async function browseClientFolder(context: PageContext, settings: ClientSettingsStore): Promise<void> {
  const { store } = context;
  let folder: string | null | undefined;
  try {
    folder = await context.bridge.invoke<string | null>('pick_folder');
  } catch (failure) {
    showError(context, failure, PICKER_FAILED);
    store.update({ statusMessage: PICKER_FAILED });
    return;
  }
  if (typeof folder !== 'string' || folder === '') return;
  store.update({ unsupportedOpen: false, clientFolder: folder });
  if (context.plain.forcedSetup) return;
  saveSettingsFromPage(context, settings);
  void context.extensions.runPatchCheck();
}

/** Rebuilds the pack files of the folder and version as they stand in the dialog, saved or not. */
export async function repackClient(context: PageContext): Promise<void> {
  const { store, bridge } = context;
  if (!bridge.insideLauncher || deriveState(store.get()).repackDisabled) return;
  const job = startJob(context, 'repack');
  store.update({ patchBusy: true, repacking: true, statusMessage: 'Repacking client data files.', progress: progressPresets.repackStart() });
  try {
    const { clientFolder, selectedEpicKey } = store.get();
    const answer = await bridge.invoke<{ bytesWritten?: number | null }>('repack_client', { clientFolder, clientVersionKey: selectedEpicKey });
    store.update({ progress: progressPresets.repackDone(answer ?? {}), statusMessage: 'Client data files repacked.' });
  } catch (failure) {
    store.update({ statusMessage: showError(context, failure, 'Unable to repack client data files.') });
  } finally {
    endJob(context, job);
  }
}
