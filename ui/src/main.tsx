import { createRoot } from 'react-dom/client';
import { connectWindowBridge } from './bridge/bridge';
import { LauncherPage } from './components/LauncherPage';
import { createLauncherContext } from './page/launcherContext';
import './styles/launcher.css';

// The launcher has no browser context menu anywhere, from the moment the script loads.
window.addEventListener('contextmenu', (event) => event.preventDefault());

const { context, settings } = createLauncherContext(connectWindowBridge(), window.location.origin, window.localStorage);
const preview = new URLSearchParams(window.location.search).get('preview') === '1';

createRoot(document.getElementById('app')!).render(<LauncherPage context={context} settings={settings} preview={preview} />);
