import { useEffect, useRef } from 'react';
import type { ClientSettingsStore } from '../clients/clientSettings';
import { signIn } from '../page/accountFlow';
import { mountPage } from '../page/mountPage';
import type { PageContext } from '../page/pageContext';
import { deriveState } from '../state/pageState';
import { HeroStage } from './HeroStage';
import { LoginDialog } from './LoginDialog';
import { MessageDialogs } from './MessageDialogs';
import { PatchFooter } from './PatchFooter';
import { RegionBoundary } from './RegionBoundary';
import { SettingsDialog } from './SettingsDialog';
import { BareTopBar, TopBar } from './TopBar';
import { usePageState } from './usePageState';

function openRegisterPage(context: PageContext): Promise<void> {
  const url = context.addresses.register;
  const fallback = () => void window.open(url, '_blank', 'noopener,noreferrer');
  if (!context.bridge.openUrl) return Promise.resolve(fallback());
  return context.bridge.openUrl(url).catch(fallback);
}

export interface LauncherPageProps {
  context: PageContext;
  settings: ClientSettingsStore;
  preview: boolean;
}

export function LauncherPage({ context, settings, preview }: LauncherPageProps) {
  const state = usePageState(context.store);
  const { store, extensions } = context;
  const mounted = useRef(false);
  useEffect(() => {
    if (mounted.current) return;
    mounted.current = true;
    void mountPage(context);
  }, [context]);

  const derived = deriveState(state);
  return (
    <>
      <RegionBoundary region="login dialog">
        <LoginDialog
          open={state.loginOpen}
          closable={state.signedIn}
          title="Login to Grey Hollows"
          copy="Enter your account details to continue through the launcher."
          onClose={() => store.get().signedIn && store.update({ loginOpen: false })}
          onRegisterAction={() => void openRegisterPage(context)}
          onPasswordLogin={(username, password) => signIn(context, username, password)}
        />
      </RegionBoundary>
      <RegionBoundary region="settings dialog">
        <SettingsDialog
          open={state.settingsOpen}
          requiresWinePrefix={derived.requiresWinePrefix}
          epicOptions={state.epicOptions}
          repacking={derived.repackRunning}
          repackDisabled={derived.repackDisabled}
          selectedEpicKey={state.selectedEpicKey}
          clientFolder={state.clientFolder}
          winePrefix={state.winePrefix}
          onSelectedEpicKey={(selectedEpicKey) => store.update({ selectedEpicKey })}
          onClientFolder={(clientFolder) => store.update({ clientFolder })}
          onWinePrefix={(winePrefix) => store.update({ winePrefix })}
          onClose={() => void extensions.closeSettings()}
          onSave={() => void extensions.saveSettings()}
          onBrowseClientFolder={() => void extensions.browseClientFolder()}
          onRepackClient={() => void extensions.repackClient()}
        />
      </RegionBoundary>
      <RegionBoundary region="message dialogs">
        <MessageDialogs context={context} state={state} />
      </RegionBoundary>
      <main className={preview ? 'launcher-shell launcher-preview-mode' : 'launcher-shell'}>
        <div className="launcher-backdrop">
          <img className="backdrop-image" src="/images/launcher/background.webp" alt="" />
          <div className="backdrop-shade" />
        </div>
        <section className="launcher-panel">
          <RegionBoundary region="top bar" fallback={<BareTopBar context={context} />}>
            <TopBar context={context} state={state} />
          </RegionBoundary>
          <RegionBoundary region="hero stage">
            <HeroStage context={context} state={state} />
          </RegionBoundary>
          <RegionBoundary region="footer">
            <PatchFooter context={context} settings={settings} state={state} />
          </RegionBoundary>
        </section>
      </main>
    </>
  );
}
