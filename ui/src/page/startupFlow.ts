import { errorText } from '../state/errorText';
import { progressPresets } from '../progress/progressRecord';
import { showError, type PageContext } from './pageContext';

export const STATUS = {
  checkingUpdates: 'Checking for launcher updates before sign in.',
  updateRequired: 'Launcher update required. Updating now.',
  downloadingUpdate: 'Launcher update required. Downloading mandatory update.',
  current: 'Launcher is current. Sign in to continue.',
  ready: 'Launcher ready. Sign in completed.',
  noLaunchKey: 'Signed in, but unable to refresh the launch key.',
  loginRequired: 'Login required before starting.',
} as const;

const SESSION_EXPIRED = 'Your saved session expired. Please sign in again.';
const MISSING_LOGIN_NAME = 'Saved launcher login is missing the account login_name. Please sign in again once.';

interface UpdateStatus {
  updateAvailable?: boolean;
}
interface AuthSession {
  errorMessage?: string | null;
  sessionExpired?: boolean;
  user?: { username?: string | null } | null;
}
interface OneTimeKey {
  oneTimeKey?: string | null;
}
interface LauncherPlatform {
  os?: string | null;
}

/** The start-up flow: update check, mandatory update, credential-store self check, session restore. */
export async function startup(context: PageContext): Promise<void> {
  const { bridge, store } = context;
  store.update({ updateBusy: true, statusMessage: STATUS.checkingUpdates });
  let updateAvailable: boolean;
  try {
    const status = await bridge.invoke<UpdateStatus>('check_self_update');
    updateAvailable = status?.updateAvailable === true;
    store.update({ statusMessage: updateAvailable ? STATUS.updateRequired : STATUS.current });
  } catch (failure) {
    const text = showError(context, failure, 'Launcher updater check failed.');
    // Both dialogs open together; the launcher-error dialog is stacked over the fatal one.
    store.update({ statusMessage: text, fatalMessage: text, fatalOpen: true });
    return;
  } finally {
    store.update({ updateBusy: false });
  }

  if (updateAvailable) {
    store.update({ updateBusy: true, statusMessage: STATUS.downloadingUpdate });
    try {
      // On success the launcher ends the application; an answer that comes back ends the flow all the same.
      await bridge.invoke('install_self_update');
    } catch (failure) {
      const text = errorText(failure, 'Launcher update failed.');
      store.update({ updateBusy: false, fatalMessage: text, statusMessage: text, fatalOpen: true });
    }
    return;
  }

  try {
    await bridge.invoke('auth_storage_self_check');
  } catch (failure) {
    const text = showError(
      context,
      failure,
      'Secure storage is unavailable. Persistent login may not work on this machine.',
    );
    store.update({ statusMessage: text });
  }
  await restoreSession(context);
}

/** Reads the stored session; signed in it fetches the launch key, signed out it opens the sign-in dialog. */
export async function restoreSession(context: PageContext): Promise<void> {
  const { bridge, store } = context;
  store.update({ authBusy: true });
  try {
    const session = await bridge.invoke<AuthSession>('auth_session');
    if (session?.errorMessage) showError(context, session.errorMessage, 'Launcher auth storage failed.');
    if (session?.sessionExpired === true) showError(context, SESSION_EXPIRED, SESSION_EXPIRED);
    const user = session?.user ?? null;
    const accountName = typeof user?.username === 'string' ? user.username : '';
    const signedIn = user !== null && accountName !== '';
    store.update({ accountName, signedIn });
    if (signedIn) {
      const gotKey = await refreshOneTimeKey(context);
      store.update({ loginOpen: false, statusMessage: gotKey ? STATUS.ready : STATUS.noLaunchKey });
    } else {
      if (user !== null) showError(context, MISSING_LOGIN_NAME, MISSING_LOGIN_NAME);
      store.update({ loginOpen: true, oneTimeKey: '', statusMessage: STATUS.loginRequired });
    }
  } catch (failure) {
    const text = showError(context, failure, 'Unable to restore the launcher authentication session.');
    store.update({ signedIn: false, accountName: '', oneTimeKey: '', loginOpen: true, statusMessage: text });
  } finally {
    store.update({ authBusy: false });
  }
}

/** Fetches a fresh one-time launch key, then runs the patch check; answers whether a key is held. */
export async function refreshOneTimeKey(context: PageContext): Promise<boolean> {
  const { bridge, store } = context;
  try {
    const answer = await bridge.invoke<OneTimeKey>('fetch_one_time_key');
    store.update({ oneTimeKey: answer?.oneTimeKey ?? '' });
  } catch (failure) {
    const text = showError(context, failure, 'Unable to refresh the one-time launch key.');
    store.update({ oneTimeKey: '', statusMessage: text });
    return false;
  }
  store.update({ progress: progressPresets.upToDate() });
  await context.extensions.runPatchCheck();
  return store.get().oneTimeKey !== '';
}

/** Asks the launcher which operating system it runs on; "unknown" when it cannot say. */
export async function queryPlatform(context: PageContext): Promise<void> {
  try {
    const answer = await context.bridge.invoke<LauncherPlatform>('launcher_platform');
    context.store.update({ platformOs: answer?.os || 'unknown' });
  } catch (failure) {
    context.store.update({ platformOs: 'unknown' });
    showError(context, failure, 'Unable to determine launcher platform.');
  }
}
