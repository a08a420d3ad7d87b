import { useCallback, useEffect } from 'react';
import { CaptureBanner as Banner } from './Banner';
import { Dialogs } from './Dialogs';
import { ErrorBoundary } from './ErrorScreen';
import { useExports } from '../export/exports';
import { Header } from './Header';
import type { ShortcutActionId } from './keys';
import { useKeyboard } from './keyboard';
import { usePageReady } from './page-ready';
import { usePreview } from '../preview/preview';
import { SidePanel } from './SidePanel';
import { Stage } from '../preview/Stage';
import { StatusBar } from './StatusBar';
import { StudioContext, useStudioModel } from '../studio';
import { ToastView } from './ToastView';
import '../studio.css';

function Studio() {
  const studio = useStudioModel();
  if (studio.renderError) throw studio.renderError;
  const preview = usePreview(studio);
  const exports = useExports(studio, preview);

  const runAction = useCallback(
    (id: ShortcutActionId) => {
      switch (id) {
        case 'aiStudio': return studio.openAI('writeXhs');
        case 'lookbook': return studio.setGalleryOpen(true);
        case 'random': return studio.randomInspiration();
        case 'prevTheme': return studio.stepTheme(-1);
        case 'nextTheme': return studio.stepTheme(1);
        case 'copy': return void exports.copyCurrent();
        case 'download': return void exports.saveCurrent();
        case 'downloadZip': return void exports.saveAll();
        case 'settings': return studio.openPrefs('ai');
      }
    },
    [studio, exports],
  );
  useKeyboard(studio, exports, runAction);
  usePageReady(studio.ready);

  useEffect(() => {
    document.documentElement.dataset.ready = studio.ready ? 'true' : 'false';
  }, [studio.ready]);

  return (
    <StudioContext.Provider value={studio}>
      <div className="studio">
        <Header exports={exports} preview={preview} runAction={runAction} />
        <Banner />
        <main className="main">
          <div className="stage-col">
            <Stage preview={preview} exports={exports} />
            <StatusBar preview={preview} />
          </div>
          <SidePanel preview={preview} />
        </main>
        <Dialogs firstCardShown={preview.seq > 0} />
      </div>
      <ToastView />
    </StudioContext.Provider>
  );
}

export function App() {
  return (
    <ErrorBoundary>
      <Studio />
    </ErrorBoundary>
  );
}
