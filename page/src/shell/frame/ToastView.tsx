import { useLayoutEffect, useRef, useSyncExternalStore } from 'react';
import { CircleAlert, CircleCheck, Info, X } from 'lucide-react';
import { markToastPress, toast } from './toast';

const ICONS = { success: CircleCheck, error: CircleAlert, info: Info };
const GAP = 8;

/**
 * The toast's top: its usual place, or below every part marked `data-toast-clear` it would
 * cover (a dialog's close button, the engine pill), so a notice never hides them.
 */
function clearTop(region: HTMLElement) {
  region.style.top = '';
  const box = region.getBoundingClientRect();
  let top = box.top;
  const marked = [...document.querySelectorAll('[data-toast-clear]')].map((el) => el.getBoundingClientRect()).filter((r) => r.width > 0 && r.height > 0);
  for (let moved = true; moved; ) {
    moved = false;
    for (const r of marked) {
      if (r.left < box.right && r.right > box.left && r.top < top + box.height && r.bottom > top) {
        top = r.bottom + GAP;
        moved = true;
      }
    }
  }
  if (top !== box.top) region.style.top = `${top}px`;
}

export function ToastView() {
  const message = useSyncExternalStore(toast.subscribe, toast.get);
  const region = useRef<HTMLDivElement>(null);

  useLayoutEffect(() => {
    const el = region.current;
    if (!el || !message) return;
    const place = () => clearTop(el);
    place();
    // Dialogs open and close in portals at the end of the body.
    const observer = new MutationObserver(() => requestAnimationFrame(place));
    observer.observe(document.body, { childList: true });
    window.addEventListener('resize', place);
    return () => {
      observer.disconnect();
      window.removeEventListener('resize', place);
    };
  }, [message]);

  return (
    <div ref={region} className="toast-region" aria-live="polite" role="status" onPointerDownCapture={(e) => markToastPress(e.nativeEvent)}>
      {message && (
        <div key={message.id} className={`toast toast-${message.tone}`} onMouseEnter={toast.pause} onMouseLeave={toast.resume} data-testid="toast">
          {(() => {
            const Icon = ICONS[message.tone];
            return <Icon className="toast-icon" size={18} aria-hidden />;
          })()}
          <span className="toast-text">{message.text}</span>
          {message.actionLabel && (
            <button
              className="toast-action"
              onClick={() => {
                message.onAction?.();
                toast.dismiss();
              }}
            >
              {message.actionLabel}
            </button>
          )}
          <button className="toast-close" aria-label="关闭提示" onClick={toast.dismiss}>
            <X size={14} />
          </button>
        </div>
      )}
    </div>
  );
}
