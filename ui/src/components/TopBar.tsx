import type { MouseEvent } from 'react';
import type { PageContext } from '../page/pageContext';
import { closeLauncher } from '../page/pageContext';
import type { PageState } from '../state/pageState';

const NOT_A_DRAG_HANDLE = "button, a, input, textarea, select, [role='button']";

function Separator() {
  return <span className="top-separator topbar-separator" />;
}

function CloseButton({ context }: { context: PageContext }) {
  return (
    <button
      type="button"
      className="close-button topbar-button"
      aria-label="Close launcher"
      onClick={() => void closeLauncher(context).catch(() => {})}
    >
      X
    </button>
  );
}

/** What stays of the bar should its content fail to render: the close button, so the window can always be closed. */
export function BareTopBar({ context }: { context: PageContext }) {
  return (
    <header className="launcher-topbar" role="banner">
      <div className="topbar-inner launcher-topbar-inner">
        <div className="launcher-top-actions topbar-nav topbar-nav-right">
          <CloseButton context={context} />
        </div>
      </div>
    </header>
  );
}

/** The window's drag handle, the site links and the account, settings and close buttons. */
export function TopBar({ context, state }: { context: PageContext; state: PageState }) {
  const { store, addresses } = context;
  const startDrag = (event: MouseEvent<HTMLElement>) => {
    if ((event.target as Element).closest(NOT_A_DRAG_HANDLE)) return;
    event.preventDefault();
    context.bridge.invoke('start_window_drag').catch(() => {});
  };
  const accountAction = () => {
    if (state.authBusy) return;
    store.update(state.signedIn ? { logoutConfirmOpen: true } : { loginOpen: true });
  };
  const accountLabel = state.authBusy ? 'Working...' : state.signedIn ? 'Logout' : 'Login';
  const links: [string, string][] = [
    ['Home', addresses.home],
    ['Register', addresses.register],
    ['Terms of Use', addresses.termsOfUse],
    ['FAQ', addresses.faq],
  ];
  return (
    <header className="launcher-topbar" role="banner" onMouseDown={startDrag}>
      <div className="topbar-inner launcher-topbar-inner">
        <nav className="launcher-nav topbar-nav topbar-nav-left">
          {links.map(([label, href]) => (
            <a key={label} className="nav-item" href={href} target="_blank" rel="noreferrer">
              {label}
            </a>
          ))}
        </nav>
        <div className="launcher-top-actions topbar-nav topbar-nav-right">
          {state.signedIn ? (
            <span className="plain-label launcher-user-label">
              Logged in as <span className="plain-label-highlight">{state.accountName}</span>
            </span>
          ) : null}
          {state.signedIn ? <Separator /> : null}
          <button type="button" className="plain-action topbar-button" onClick={accountAction}>
            {accountLabel}
          </button>
          <Separator />
          <button type="button" className="plain-action topbar-button" onClick={() => store.update({ settingsOpen: true })}>
            Config
          </button>
          <Separator />
          <CloseButton context={context} />
        </div>
      </div>
    </header>
  );
}
