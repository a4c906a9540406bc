import { errorText } from '../state/errorText';
import { showError, type PageContext } from './pageContext';
import { restoreSession, STATUS } from './startupFlow';

export type SignInResult = { ok: true } | { ok: false; message: string };

/** Signs in, then restores the session (key and patch check included) before answering. */
export async function signIn(context: PageContext, username: string, password: string): Promise<SignInResult> {
  const name = username.trim();
  try {
    await context.bridge.invoke('login', { username: name, password });
  } catch (failure) {
    showError(context, failure, 'Unable to sign in.');
    return { ok: false, message: errorText(failure, 'Unable to sign in.') };
  }
  await restoreSession(context);
  const { accountName } = context.store.get();
  context.store.update({ accountName: accountName || name, loginOpen: false, statusMessage: STATUS.ready });
  return { ok: true };
}

/** "Log Out" in the sign-out confirmation. */
export async function signOut(context: PageContext): Promise<void> {
  const { store } = context;
  store.update({ logoutConfirmOpen: false, authBusy: true });
  try {
    await context.bridge.invoke('logout');
    store.update({ signedIn: false, accountName: '', oneTimeKey: '', loginOpen: true, statusMessage: STATUS.loginRequired });
  } catch (failure) {
    store.update({ statusMessage: showError(context, failure, 'Unable to log out.') });
  } finally {
    store.update({ authBusy: false });
  }
}
