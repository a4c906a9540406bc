import type { PageContext } from '../page/pageContext';
import { closeLauncher } from '../page/pageContext';
import { signOut } from '../page/accountFlow';
import type { PageState } from '../state/pageState';
import { MessageDialog } from './MessageDialog';

/** The four message dialogs in stacking order: the last rendered is drawn on top. */
export function MessageDialogs({ context, state }: { context: PageContext; state: PageState }) {
  const { store } = context;
  const closeFatal = () => {
    store.update({ fatalOpen: false });
    void closeLauncher(context);
  };
  const cancelLogout = () => store.update({ logoutConfirmOpen: false });
  const dismissError = () => store.update({ errorOpen: false });
  return (
    <>
      {state.fatalOpen ? (
        <MessageDialog
          titleId="fatal-modal-title"
          kicker="Launcher update failed"
          title="Unable to Continue"
          text={state.fatalMessage}
          buttons={[{ label: 'Close Launcher', onClick: closeFatal }]}
          onBackdropClick={closeFatal}
          containClicks={false}
        />
      ) : null}
      {state.logoutConfirmOpen ? (
        <MessageDialog
          titleId="logout-confirm-title"
          kicker="Confirm logout"
          title="Remove Saved Login?"
          text="This will remove your saved login from this machine and require you to sign in again."
          buttons={[
            { label: 'Cancel', onClick: cancelLogout },
            { label: 'Log Out', onClick: () => void signOut(context) },
          ]}
          onBackdropClick={cancelLogout}
        />
      ) : null}
      {state.unsupportedOpen ? (
        <MessageDialog
          titleId="unsupported-client-modal-title"
          kicker="Client setup required"
          title="No Supported Client Found"
          text="No supported client found. Please set them up or put launcher in client folder."
          buttons={[{ label: 'Open Config', onClick: () => context.extensions.openUnsupportedConfig() }]}
        />
      ) : null}
      {state.errorOpen && state.errorDialogText !== '' ? (
        <MessageDialog
          titleId="launcher-error-modal-title"
          kicker="Launcher error"
          title="Unable to Continue"
          text={state.errorDialogText}
          buttons={[{ label: 'OK', onClick: dismissError }]}
          onBackdropClick={dismissError}
        />
      ) : null}
    </>
  );
}
