import { initialProgress, type ProgressRecord } from '../progress/progressRecord';
import { repackBlocked, repackRunning, type RunningJob } from './runningJobs';

/** One client version the site lists ("epic" in the page's words). */
export interface ClientEntry {
  key: string;
  label: string;
  default: boolean;
}

/** One news entry as the site sends it. */
export interface NewsItem {
  slug: string;
  title: string;
  author: string;
  age: string;
}

/** Every field of the page whose change redraws it. */
export interface PageState {
  loginOpen: boolean;
  signedIn: boolean;
  accountName: string;
  oneTimeKey: string;
  authBusy: boolean;
  settingsOpen: boolean;
  platformOs: string;
  clientFolder: string;
  winePrefix: string;
  epicOptions: ClientEntry[];
  selectedEpicKey: string;
  statusMessage: string;
  updateBusy: boolean;
  fatalOpen: boolean;
  fatalMessage: string;
  errorOpen: boolean;
  errorDialogText: string;
  unsupportedOpen: boolean;
  clientSetupRequired: boolean;
  logoutConfirmOpen: boolean;
  /** From a game start's click until its lock ends, 1100 ms after its command answered. */
  launching: boolean;
  /** The flows whose command is still running, in the order they began; every button follows them. */
  runningJobs: readonly RunningJob[];
  /** Display only: the footer shows the record's values as a job's progress (set by events and presets). */
  patchBusy: boolean;
  /** Display only: the footer's first pair reads "Repack" (set by events and presets). */
  repacking: boolean;
  patchCheckRunning: boolean;
  progress: ProgressRecord;
  newsItems: NewsItem[];
  slideIndex: number;
  clientsLoaded: boolean;
  appliedEpicKey: string;
}

/** Fields that are ordinary variables: changing them redraws nothing. */
export interface PlainState {
  forcedSetup: boolean;
  patchCheckGeneration: number;
}

export const PLACEHOLDER_PREFIX = '/path/to/prefix';

export function initialPageState(): PageState {
  return {
    loginOpen: false,
    signedIn: false,
    accountName: '',
    oneTimeKey: '',
    authBusy: false,
    settingsOpen: false,
    platformOs: 'unknown',
    clientFolder: '',
    winePrefix: '',
    epicOptions: [],
    selectedEpicKey: '',
    statusMessage: 'Checking for launcher updates before sign in.',
    updateBusy: false,
    fatalOpen: false,
    fatalMessage: '',
    errorOpen: false,
    errorDialogText: '',
    unsupportedOpen: false,
    clientSetupRequired: false,
    logoutConfirmOpen: false,
    launching: false,
    runningJobs: [],
    patchBusy: false,
    repacking: false,
    patchCheckRunning: false,
    progress: initialProgress,
    newsItems: [
      { slug: '', title: 'Loading latest news...', author: 'system', age: 'just now' },
      { slug: '', title: '', author: '', age: '' },
      { slug: '', title: '', author: '', age: '' },
    ],
    slideIndex: 0,
    clientsLoaded: false,
    appliedEpicKey: '',
  };
}

export function initialPlainState(): PlainState {
  return { forcedSetup: false, patchCheckGeneration: 0 };
}

/** The Wine prefix as the launcher gets it: trimmed, and empty for the placeholder. */
export function effectiveWinePrefix(prefix: string): string {
  const trimmed = prefix.trim();
  return trimmed === PLACEHOLDER_PREFIX ? '' : trimmed;
}

export interface DerivedState {
  launchReady: boolean;
  launchDisabled: boolean;
  /** The settings dialog's Repack reads "Repacking...". */
  repackRunning: boolean;
  repackDisabled: boolean;
  requiresWinePrefix: boolean;
  effectiveWinePrefix: string;
  defaultEpicKey: string;
}

export function deriveState(state: PageState): DerivedState {
  const launchReady = state.signedIn && state.accountName !== '' && state.oneTimeKey !== '';
  const blocked =
    state.updateBusy ||
    state.authBusy ||
    state.fatalOpen ||
    state.errorOpen ||
    state.unsupportedOpen ||
    state.clientSetupRequired ||
    state.runningJobs.length > 0 ||
    state.launching ||
    state.patchCheckRunning;
  const defaultEntry = state.epicOptions.find((entry) => entry.default) ?? state.epicOptions[0];
  return {
    launchReady,
    launchDisabled: blocked || !launchReady,
    repackRunning: repackRunning(state.runningJobs),
    repackDisabled: repackBlocked(state.runningJobs),
    requiresWinePrefix: state.platformOs === 'linux',
    effectiveWinePrefix: effectiveWinePrefix(state.winePrefix),
    defaultEpicKey: defaultEntry?.key ?? 'default',
  };
}
