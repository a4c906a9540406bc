import { deriveState } from '../state/pageState';
import { endJob, showError, startJob, type PageContext } from './pageContext';

/** How long the launch button stays locked after `launch_game` answered or failed. */
export const LAUNCH_LOCK_MS = 1100;

/** The launch button's click: starts the game client, which ends the launcher on success. */
export async function launchGame(context: PageContext): Promise<void> {
  const { store } = context;
  const state = store.get();
  const derived = deriveState(state);
  if (derived.launchDisabled) return;
  const job = startJob(context, 'start');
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
  endJob(context, job);
  // The lock holds only the launch button, so that a second click cannot follow a failure at once; what
  // another flow runs meanwhile holds the buttons by its own job.
  setTimeout(() => store.update({ launching: false }), LAUNCH_LOCK_MS);
}
