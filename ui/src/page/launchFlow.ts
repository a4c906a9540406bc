import { deriveState } from '../state/pageState';
import { NOT_BUSY } from '../progress/progressOwner';
import { claimProgress, releaseProgress, showError, type PageContext } from './pageContext';

/** How long the launch button (and, after a patch, Repack) stays locked after `launch_game` answered or failed. */
export const LAUNCH_LOCK_MS = 1100;

/** The launch button's click: starts the game client, which ends the launcher on success. */
export async function launchGame(context: PageContext): Promise<void> {
  const { store } = context;
  const state = store.get();
  const derived = deriveState(state);
  if (derived.launchDisabled) return;
  const claim = claimProgress(context, 'patch', NOT_BUSY);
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
  // The start's job is over: a repack or patch begun from here holds the display by itself.
  claim.jobRunning = false;
  // The start's own patch events leave the page busy (the last one is "repacked") and only a successful
  // start ends the launcher, so the lock frees what they set, however the start ended.
  setTimeout(() => {
    releaseProgress(context, claim);
    store.update({ launching: false });
  }, LAUNCH_LOCK_MS);
}
