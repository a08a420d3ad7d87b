// The one notice on screen. Every part of the page reports through `toast.show`.

export type ToastTone = 'success' | 'error' | 'info';

export interface ToastMessage {
  id: number;
  text: string;
  tone: ToastTone;
  actionLabel?: string;
  onAction?: () => void;
}

export const TOAST_MS = 2600;
export const TOAST_ACTION_MS = 5500;
export const TOAST_RESUME_MS = 1800;

type Listener = () => void;

export function createToast(now: () => number = Date.now) {
  let current: ToastMessage | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const listeners = new Set<Listener>();
  const emit = () => listeners.forEach((l) => l());
  const stop = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  const start = (ms: number) => {
    stop();
    timer = setTimeout(dismiss, ms);
  };
  function dismiss() {
    stop();
    current = null;
    emit();
  }
  return {
    get: () => current,
    subscribe(listener: Listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    show(text: string, tone: ToastTone = 'info', action?: { label: string; run: () => void }) {
      current = { id: now(), text, tone, ...(action ? { actionLabel: action.label, onAction: action.run } : {}) };
      start(action ? TOAST_ACTION_MS : TOAST_MS);
      emit();
    },
    dismiss,
    pause: stop,
    resume() {
      if (current) start(TOAST_RESUME_MS);
    },
  };
}

export type Toast = ReturnType<typeof createToast>;

export const toast = createToast();

// Presses on the notice area. A dialog learns of an outside press only after the click,
// when the pressed button may already be gone with its notice.
const toastPresses = new WeakSet<Event>();
export const markToastPress = (e: Event) => void toastPresses.add(e);

/** For a dialog's `onInteractOutside`: using a notice is no click outside the dialog under it. */
export function keepOpenForToast(e: CustomEvent<{ originalEvent: Event }>) {
  const pressed = e.detail?.originalEvent;
  if ((pressed && toastPresses.has(pressed)) || (e.target instanceof Element && e.target.closest('.toast-region'))) e.preventDefault();
}
