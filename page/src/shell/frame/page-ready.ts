// Once the studio has restored its session and drawn its card, the window may show the live
// page in place of its picture and deliver what it held back.
import { useEffect } from 'react';
import { pageReady } from '../host/bridge';
import { toast } from './toast';

export const RECOVERED_MESSAGE = '工作室刚才意外重启，已恢复编辑内容';

// A studio that cannot draw its card (a failed font, an error screen) still takes its events.
export const CARD_WAIT_MS = 5000;

const cardDrawn = () => !!document.querySelector('canvas.preview-image[data-drawn]');

export function usePageReady(ready: boolean): void {
  useEffect(() => {
    if (!ready) return;
    let timer: ReturnType<typeof setTimeout>;
    let alive = true;
    const until = Date.now() + CARD_WAIT_MS;
    // Timed rather than per frame: a hidden window draws no frames.
    const check = () => {
      if (!alive) return;
      if (!cardDrawn() && Date.now() < until) {
        timer = setTimeout(check, 16);
        return;
      }
      void pageReady().then((recovered) => {
        if (recovered) toast.show(RECOVERED_MESSAGE, 'info');
      }, () => {});
    };
    check();
    return () => {
      alive = false;
      clearTimeout(timer);
    };
  }, [ready]);
}
