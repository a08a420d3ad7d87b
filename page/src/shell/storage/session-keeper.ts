// Keeps the working session in local storage. Whoever holds part of it (the studio, the
// editor, the AI writing dialog) lends a getter; the whole is written when the page is
// hidden and at a calm moment after a change, never on the typing path.
import { readDraft, readJSON } from './storage';
import { EMPTY_SESSION, readSession, SESSION_KEY, type Session } from './session';

export const CALM_MS = 1200;

type Part = () => Partial<Session>;

const parts = new Map<string, Part>();
let restored: Session = EMPTY_SESSION;
let keeping = false;
let timer: ReturnType<typeof setTimeout> | undefined;

/** Reads the stored session at start; what the studio's parts restore from. */
export function loadSession(): Session {
  restored = readSession(readJSON(SESSION_KEY), readDraft());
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
  const record: Partial<Session> = { savedAt: now };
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
