import { createRoot } from 'react-dom/client';
import { connectWindowBridge } from './bridge/bridge';
import { LauncherPage } from './components/LauncherPage';
import { createPageContext } from './page/pageContext';
import './styles/launcher.css';

// The launcher has no browser context menu anywhere, from the moment the script loads.
window.addEventListener('contextmenu', (event) => event.preventDefault());

const context = createPageContext(connectWindowBridge(), window.location.origin, (page) => ({
  // Until the client settings arrive, closing the settings dialog only hides it.
  closeSettings: async () => page.store.update({ settingsOpen: false }),
}));
const preview = new URLSearchParams(window.location.search).get('preview') === '1';

createRoot(document.getElementById('app')!).render(<LauncherPage context={context} preview={preview} />);
