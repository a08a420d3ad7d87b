import { useSyncExternalStore } from 'react';
import { CircleAlert, CircleCheck, Info, X } from 'lucide-react';
import { toast } from './toast';

const ICONS = { success: CircleCheck, error: CircleAlert, info: Info };

export function ToastView() {
  const message = useSyncExternalStore(toast.subscribe, toast.get);
  return (
    <div className="toast-region" aria-live="polite" role="status">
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
