import { deriveState } from '../state/pageState';
import { showError, type PageContext } from './pageContext';

/** How long the launch button (and, after a patch, Repack) stays locked after `launch_game` answered or failed. */
export const LAUNCH_LOCK_MS = 1100;

/** The launch button's click: starts the game client, which ends the launcher on success. */
export async function launchGame(context: PageContext): Promise<void> {
  const { store, plain } = context;
  const state = store.get();
  const derived = deriveState(state);
  if (derived.launchDisabled) return;
  plain.progressMode = 'patch';
  store.update({ launching: true, statusMessage: `Starting for ${state.accountName}.` });
  const hasFolder = state.clientFolder.trim() !== '';
  try {
    await context.bridge.invoke('launch_game', {
      accountName: state.accountName,
      oneTimeKey: state.oneTimeKey,
      clientFolder: state.clientFolder,
      clientVersionKey: hasFolder ? state.selectedEpicKey : '',
      winePrefix: derived.requiresWinePrefix && derived.effectiveWinePrefix !== '' ? derived.effectiveWinePrefix : null,
    });
    store.update({ statusMessage: 'Game launch requested.' });
  } catch (failure) {
    store.update({ statusMessage: showError(context, failure, 'Failed to launch the game.') });
  }
  // The start's own patch events leave the page busy (the last one is "repacked") and only a successful
  // start ends the launcher, so the flow frees both flags with the lock, however it ended; a repack or patch
  // check begun meanwhile (it took the progress mode or runs a check) keeps them until its own end.
  setTimeout(() => {
    const ownFlags = plain.progressMode === 'patch' && !store.get().patchCheckRunning;
    plain.progressMode = 'manual';
    store.update(ownFlags ? { launching: false, patchBusy: false, repacking: false } : { launching: false });
  }, LAUNCH_LOCK_MS);
}
