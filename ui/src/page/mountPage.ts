import { patchEventEffect, updateBusyFromEvent } from '../progress/progressEvents';
import { drawingMode } from '../state/runningJobs';
import type { PageContext } from './pageContext';
import { queryPlatform, startup } from './startupFlow';

export function onSelfUpdateProgress(context: PageContext, payload: unknown): void {
  context.store.update({ updateBusy: updateBusyFromEvent(payload) });
}

export function onGamePatchProgress(context: PageContext, payload: unknown): void {
  // Events draw the display only: the buttons follow the running jobs, never an event's stage.
  const effect = patchEventEffect(payload, drawingMode(context.store.get().runningJobs));
  context.store.update({
    progress: effect.progress,
    patchBusy: effect.patchBusy,
    repacking: effect.repacking,
    ...(effect.statusMessage === null ? {} : { statusMessage: effect.statusMessage }),
  });
}

/**
 * Runs once after the first render: subscribes to both progress events (a failed subscription ends the
 * mount), then starts the side tasks without waiting, each up to its first wait, so the update check is
 * the first command the page calls and the platform query the second.
 */
export async function mountPage(context: PageContext): Promise<void> {
  document.title = 'Launcher';
  const listen = context.bridge.listen;
  if (listen) {
    await listen('self-update-progress', (payload) => onSelfUpdateProgress(context, payload));
    await listen('game-patch-progress', (payload) => onGamePatchProgress(context, payload));
  }
  void startup(context);
  void queryPlatform(context);
  void context.extensions.loadNews();
  void context.extensions.loadClients();
  context.extensions.startSlideTimer();
}
