import { createRoot } from 'react-dom/client';
import { App } from './shell/frame/App';

createRoot(document.getElementById('root')!).render(<App />);
