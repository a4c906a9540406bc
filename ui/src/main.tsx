import { createRoot } from 'react-dom/client';
import { LauncherPage } from './components/LauncherPage';
import './styles/launcher.css';

// The launcher has no browser context menu anywhere, from the moment the script loads.
window.addEventListener('contextmenu', (event) => event.preventDefault());

createRoot(document.getElementById('app')!).render(<LauncherPage />);
