import { isConfigured, type ClientSettingsStore } from '../clients/clientSettings';
import { patchCandidates, type PatchCandidate } from '../clients/patchCandidates';
import { isUnsupportedClientFailure } from '../clients/unsupportedClient';
import { progressPresets } from '../progress/progressRecord';
import { PLACEHOLDER_PREFIX } from '../state/pageState';
import type { RunningJob } from '../state/runningJobs';
import { endJob, showError, startJob, type PageContext, type PatchCheckOptions } from './pageContext';
import { STATUS } from './startupFlow';

/** `check_game_patches` answer as the page reads it. */
interface GamePatchStatus {
  clientKey?: string | null;
  currentVersion?: number | null;
  targetVersion?: number | null;
  fileCount?: number | null;
  patchAvailable?: boolean | null;
}

export const NO_SUPPORTED_CLIENT = 'No supported client found. Please set them up or put launcher in client folder.';
const CHECK_FAILED = 'Unable to check game patches.';

/** Loads the stored folder and prefix of a version into the fields, replacing unsaved edits. */
export function loadSettingsIntoPage(context: PageContext, settings: ClientSettingsStore, key = context.store.get().selectedEpicKey) {
  context.store.update(settings.load(key));
}

/** Writes the fields' current values under a version (by default the selected one). */
export function saveSettingsFromPage(context: PageContext, settings: ClientSettingsStore, key = context.store.get().selectedEpicKey) {
  const { clientFolder, winePrefix } = context.store.get();
  settings.save(key, { clientFolder, winePrefix });
}

/** Moves the selection to the version the launcher identified and files the winning folder under it. */
function adoptAnswer(context: PageContext, settings: ClientSettingsStore, answer: GamePatchStatus, candidate: PatchCandidate) {
  const key = answer.clientKey ?? '';
  const { store } = context;
  if (key === '' || !store.get().epicOptions.some((entry) => entry.key === key)) return;
  const adopted = { clientFolder: candidate.clientFolder, winePrefix: candidate.winePrefix || PLACEHOLDER_PREFIX };
  store.update(adopted);
  if (isConfigured(adopted)) settings.save(key, adopted);
  // applied before selected, so the selection rule sees nothing to do for this change
  store.update({ appliedEpicKey: key });
  store.update({ selectedEpicKey: key });
  settings.storeSelection(key);
}

async function firstAnsweringCandidate(context: PageContext, candidates: PatchCandidate[]) {
  let lastFailure: unknown = undefined;
  for (const candidate of candidates) {
    try {
      const answer = await context.bridge.invoke<GamePatchStatus>('check_game_patches', {
        clientFolder: candidate.clientFolder,
        clientVersionKey: candidate.key,
      });
      return { answer: answer ?? {}, candidate };
    } catch (failure) {
      lastFailure = failure;
    }
  }
  throw lastFailure === undefined || lastFailure === null || lastFailure === '' ? new Error(CHECK_FAILED) : lastFailure;
}

/**
 * Checks the selected client (and, when scanning, every stored folder) for a patch and downloads it at
 * once. Declines outside the launcher, when signed out, or while another check runs: never queued.
 * Answers whether a check succeeded.
 */
export async function runPatchCheck(context: PageContext, settings: ClientSettingsStore, options: PatchCheckOptions = {}): Promise<boolean> {
  const { openUnsupportedModal = true, scanConfiguredClients = true, autoDownload = true } = options;
  const { store, bridge } = context;
  if (!bridge.insideLauncher || !store.get().signedIn || store.get().patchCheckRunning) return false;
  store.update({ patchCheckRunning: true });
  // Only the download is a job; a check alone holds the launch button by patchCheckRunning.
  let download: RunningJob | null = null;
  try {
    const { answer, candidate } = await firstAnsweringCandidate(context, patchCandidates(store.get(), scanConfiguredClients, settings));
    store.update({ clientSetupRequired: false });
    adoptAnswer(context, settings, answer, candidate);
    const levels = `${answer.currentVersion ?? 0} -> ${answer.targetVersion ?? 0}`;
    if (answer.patchAvailable === true) {
      store.update({ progress: progressPresets.patchAvailable(answer), statusMessage: `Patch ${levels} is ready to download.` });
      if (autoDownload) {
        download = startJob(context, 'download');
        store.update({ patchBusy: true, progress: progressPresets.downloading(answer), statusMessage: `Downloading patch ${levels}.` });
        await bridge.invoke('download_game_patches', {
          clientFolder: candidate.clientFolder,
          clientVersionKey: answer.clientKey || candidate.key,
        });
        store.update({ progress: progressPresets.patched(answer), statusMessage: 'Patch applied and client data repacked. Launcher ready.' });
      }
    } else {
      store.update({ progress: progressPresets.upToDate() });
      if (store.get().signedIn) store.update({ statusMessage: STATUS.ready });
    }
    return true;
  } catch (failure) {
    console.warn('Failed to check game patches.', failure);
    if (store.get().signedIn) {
      if (isUnsupportedClientFailure(failure)) {
        store.update({ clientSetupRequired: true, statusMessage: NO_SUPPORTED_CLIENT, ...(openUnsupportedModal ? { unsupportedOpen: true } : {}) });
      } else {
        store.update({ statusMessage: showError(context, failure, CHECK_FAILED) });
      }
    }
    return false;
  } finally {
    if (download) endJob(context, download);
    store.update({ patchCheckRunning: false });
  }
}

/**
 * Runs a check without the scan after a zero-millisecond timer; of several schedules within one turn only
 * the last runs, and only while signed in.
 */
export function schedulePatchCheck(context: PageContext): void {
  const generation = ++context.plain.patchCheckGeneration;
  setTimeout(() => {
    if (context.plain.patchCheckGeneration !== generation || !context.store.get().signedIn) return;
    void context.extensions.runPatchCheck({ scanConfiguredClients: false });
  }, 0);
}
