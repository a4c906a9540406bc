import type { NativeBridge } from '../bridge/bridge';
import { errorText } from '../state/errorText';
import { resolveSiteAddresses, type SiteAddresses } from '../state/siteLinks';
import { initialPlainState, type PlainState } from '../state/pageState';
import { createPageStore, type PageStore } from '../state/pageStore';
import type { JobKind, RunningJob } from '../state/runningJobs';

export interface PatchCheckOptions {
  openUnsupportedModal?: boolean;
  scanConfiguredClients?: boolean;
  autoDownload?: boolean;
}

/**
 * The page's parts that the client settings, news, slides and game start supply. Until they are plugged
 * in, each does nothing: the patch check declines (answers false), mount starts no side task, and the
 * settings dialog's buttons and the launch button act on nothing.
 */
export interface PageExtensions {
  runPatchCheck(options?: PatchCheckOptions): Promise<boolean>;
  loadNews(): Promise<void>;
  loadClients(): Promise<void>;
  startSlideTimer(): void;
  launchGame(): Promise<void>;
  saveSettings(): Promise<void>;
  closeSettings(): Promise<void>;
  browseClientFolder(): Promise<void>;
  repackClient(): Promise<void>;
  openUnsupportedConfig(): void;
}

/** Everything a page operation needs: the launcher, the redrawing state and the plain variables. */
export interface PageContext {
  readonly bridge: NativeBridge;
  readonly store: PageStore;
  readonly plain: PlainState;
  readonly addresses: SiteAddresses;
  extensions: PageExtensions;
}

export const idleExtensions: PageExtensions = {
  runPatchCheck: async () => false,
  loadNews: async () => {},
  loadClients: async () => {},
  startSlideTimer: () => {},
  launchGame: async () => {},
  saveSettings: async () => {},
  closeSettings: async () => {},
  browseClientFolder: async () => {},
  repackClient: async () => {},
  openUnsupportedConfig: () => {},
};

export function createPageContext(
  bridge: NativeBridge,
  pageOrigin: string,
  supply: (context: PageContext) => Partial<PageExtensions> = () => ({}),
): PageContext {
  const context: PageContext = {
    bridge,
    store: createPageStore(),
    plain: initialPlainState(),
    addresses: resolveSiteAddresses(bridge.insideLauncher, pageOrigin),
    extensions: idleExtensions,
  };
  context.extensions = { ...idleExtensions, ...supply(context) };
  return context;
}

/** Opens the launcher-error dialog with the failure's text and returns that text for the status line. */
export function showError(context: PageContext, failure: unknown, fallback: string): string {
  const text = errorText(failure, fallback);
  context.store.update({ errorDialogText: text, errorOpen: true });
  return text;
}

/** Closes the window, which ends the launcher. */
export async function closeLauncher(context: PageContext): Promise<void> {
  await context.bridge.invoke('close_window');
}

/** Adds a flow's command to the running jobs as it is called; the flow ends it with `endJob` however it ends. */
export function startJob(context: PageContext, kind: JobKind): RunningJob {
  const job: RunningJob = { kind };
  context.store.update({ runningJobs: [...context.store.get().runningJobs, job] });
  return job;
}

/**
 * The flow's command answered or failed: the job leaves the running jobs. Once no job runs, no progress
 * can still come, so the display leaves the job's look too; while another runs, its events keep drawing.
 */
export function endJob(context: PageContext, job: RunningJob): void {
  const runningJobs = context.store.get().runningJobs.filter((running) => running !== job);
  context.store.update(runningJobs.length > 0 ? { runningJobs } : { runningJobs, patchBusy: false, repacking: false });
}
