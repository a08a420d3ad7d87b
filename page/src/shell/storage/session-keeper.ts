// Keeps the working session in local storage. Whoever holds part of it (the studio, the
// editor, the AI writing dialog) lends a getter; the whole is written when the page is
// hidden and at a calm moment after a change, never on the typing path. Scrolling places
// (a dialog's list, a panel tab) are kept here too, through `keptScroll`.
import { readDraft, readJSON } from './storage';
import { EMPTY_SESSION, readSession, SESSION_KEY, type Session } from './session';

export const CALM_MS = 1200;
/** How long a stored scroll offset waits for its content to grow tall enough. */
export const SCROLL_RESTORE_MS = 3000;

type Part = () => Partial<Session>;

const parts = new Map<string, Part>();
let restored: Session = EMPTY_SESSION;
let keeping = false;
let timer: ReturnType<typeof setTimeout> | undefined;
let loaded = false;
const onLoad: (() => void)[] = [];
/** Offsets of the scrolling places on screen, and the stored ones of places not shown yet. */
const scrolls = new Map<string, number>();

/** Reads the stored session at start; what the studio's parts restore from. */
export function loadSession(): Session {
  restored = readSession(readJSON(SESSION_KEY), readDraft());
  for (const [place, top] of Object.entries(restored.scrolls)) if (!scrolls.has(place)) scrolls.set(place, top);
  loaded = true;
  onLoad.splice(0).forEach((run) => run());
  return restored;
}

const claimed = new Set<string>();

/** The stored session for the part `name` restores: given once, empty after that. */
export function claimSession(name: string): Session {
  if (claimed.has(name)) return EMPTY_SESSION;
  claimed.add(name);
  return restored;
}

/** Lends a getter of one part of the session; answers the way to take it back. */
export function keepSessionPart(name: string, part: Part): () => void {
  parts.set(name, part);
  return () => {
    if (parts.get(name) === part) parts.delete(name);
  };
}

export function saveSession(now = Date.now()): void {
  if (!keeping) return;
  clearTimeout(timer);
  // The editor not shown since the start (its panel stayed closed) keeps what was stored.
  const record: Partial<Session> = { savedAt: now, scrolls: Object.fromEntries(scrolls) };
  if (!claimed.has('editor')) {
    const { selection, textUndo, textRedo, editorScroll } = restored;
    Object.assign(record, { selection, textUndo, textRedo, editorScroll });
  }
  for (const part of parts.values()) Object.assign(record, part());
  try {
    localStorage.setItem(SESSION_KEY, JSON.stringify(record));
  } catch {
    // A full storage still keeps the rest of the session, without the text's undo steps.
    try {
      localStorage.setItem(SESSION_KEY, JSON.stringify({ ...record, textUndo: [], textRedo: [] }));
    } catch {
      // nothing more to give up
    }
  }
}

const whenIdle = (run: () => void) =>
  'requestIdleCallback' in globalThis ? requestIdleCallback(() => run(), { timeout: 2000 }) : setTimeout(run, 0);

/** Something in the session changed: it is written once things have been calm for a moment. */
export function sessionChanged(): void {
  if (!keeping) return;
  clearTimeout(timer);
  timer = setTimeout(() => whenIdle(() => saveSession()), CALM_MS);
}

const onVisibility = () => {
  if (document.visibilityState === 'hidden') saveSession();
};

/** From the studio's ready flag on: before it, the loading state would overwrite the stored one. */
export function startKeepingSession(): () => void {
  keeping = true;
  document.addEventListener('visibilitychange', onVisibility);
  return () => {
    keeping = false;
    clearTimeout(timer);
    document.removeEventListener('visibilitychange', onVisibility);
  };
}

const USER_SCROLLING = ['wheel', 'pointerdown', 'keydown', 'touchstart'] as const;

/**
 * Keeps the scroll offset of one place. The stored offset comes back once, as soon as the
 * content has grown tall enough for it; the user's own scrolling ends that wait.
 */
function keepScroll(place: string, el: HTMLElement): () => void {
  let restoring = false;
  let frame = 0;
  let shown: ResizeObserver | undefined;
  const stopRestoring = () => {
    restoring = false;
    cancelAnimationFrame(frame);
    shown?.disconnect();
  };
  const onScroll = () => {
    // The offsets set while restoring are not the user's: the stored one stays meanwhile.
    if (restoring) return;
    scrolls.set(place, Math.round(el.scrollTop));
    sessionChanged();
  };
  const restore = () => {
    const target = claimed.has(`scroll:${place}`) ? 0 : (restored.scrolls[place] ?? 0);
    claimed.add(`scroll:${place}`);
    if (target <= 0) return;
    restoring = true;
    const reach = () => {
      const until = performance.now() + SCROLL_RESTORE_MS;
      const step = () => {
        el.scrollTop = target;
        if (Math.abs(el.scrollTop - target) <= 1 || performance.now() > until) stopRestoring();
        else frame = requestAnimationFrame(step);
      };
      step();
    };
    if (el.clientHeight > 0) return reach();
    // A tab not shown yet gets its offset back when it first shows.
    shown = new ResizeObserver(() => {
      if (el.clientHeight === 0) return;
      shown?.disconnect();
      reach();
    });
    shown.observe(el);
  };
  let attached = true;
  if (loaded) restore();
  else onLoad.push(() => attached && restore());
  el.addEventListener('scroll', onScroll, { passive: true });
  for (const type of USER_SCROLLING) el.addEventListener(type, stopRestoring, { passive: true, capture: true });
  return () => {
    attached = false;
    stopRestoring();
    el.removeEventListener('scroll', onScroll);
    for (const type of USER_SCROLLING) el.removeEventListener(type, stopRestoring, { capture: true });
    // A closed dialog opens at its top again.
    scrolls.delete(place);
  };
}

const scrollRefs = new Map<string, (el: HTMLElement | null) => (() => void) | undefined>();

/** A ref for the scrolling element of `place` that keeps its offset in the session; the same function every render. */
export function keptScroll(place: string): (el: HTMLElement | null) => (() => void) | undefined {
  let ref = scrollRefs.get(place);
  if (!ref) {
    ref = (el) => (el ? keepScroll(place, el) : undefined);
    scrollRefs.set(place, ref);
  }
  return ref;
}
