import { options } from 'preact';
import { createRoot } from 'react-dom/client';
import { connectWindowBridge } from './bridge/bridge';
import { LauncherPage } from './components/LauncherPage';
import { createLauncherContext } from './page/launcherContext';
import './styles/launcher.css';

// Effects run in a task of their own right after the render that asked for them, as the components
// expect; by default the runtime waits for the next animation frame, which a busy machine may hold
// back long enough to shift the page's timers (the slide rotation starts in an effect).
options.requestAnimationFrame = (callback) => {
  const channel = new MessageChannel();
  channel.port1.onmessage = () => callback();
  channel.port2.postMessage(null);
};

// The launcher has no browser context menu anywhere, from the moment the script loads.
window.addEventListener('contextmenu', (event) => event.preventDefault());

const { context, settings } = createLauncherContext(connectWindowBridge(), window.location.origin, window.localStorage);
const preview = new URLSearchParams(window.location.search).get('preview') === '1';

createRoot(document.getElementById('app')!).render(<LauncherPage context={context} settings={settings} preview={preview} />);
