import { patchEventEffect, updateBusyFromEvent } from '../progress/progressEvents';
import type { PageContext } from './pageContext';
import { queryPlatform, startup } from './startupFlow';

export function onSelfUpdateProgress(context: PageContext, payload: unknown): void {
  context.store.update({ updateBusy: updateBusyFromEvent(payload) });
}

export function onGamePatchProgress(context: PageContext, payload: unknown): void {
  const owner = context.plain.progressOwner;
  const effect = patchEventEffect(payload, owner.progressMode());
  owner.eventFlags({ patchBusy: effect.patchBusy, repacking: effect.repacking });
  context.store.update({
    progress: effect.progress,
    ...owner.flags(),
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
