// A studio hidden to the tray for a while keeps only what it cannot draw again: the card on
// screen and the gallery's thumbnails are given back and redrawn when the window returns.
// One watcher for the page; whoever holds such pixels subscribes.
import { useEffect, useState } from 'react';
import { hiddenReleaseMs } from '../host/bridge';

export const RELEASE_AFTER_MS = 10_000;
// The host may shorten the wait (tests that drive the real window do).
const releaseAfterMs = () => hiddenReleaseMs() || RELEASE_AFTER_MS;

type Listener = (away: boolean) => void;

const listeners = new Set<Listener>();
let away = false;
let timer: ReturnType<typeof setTimeout> | undefined;

function setAway(value: boolean) {
  if (away === value) return;
  away = value;
  for (const listener of [...listeners]) listener(value);
}

function check() {
  clearTimeout(timer);
  if (document.visibilityState === 'hidden') timer = setTimeout(() => setAway(true), releaseAfterMs());
  else setAway(false);
}

/** Calls `listener` with true once the page has been hidden for `RELEASE_AFTER_MS`, with false as soon as it is seen again. */
export function onHiddenAWhile(listener: Listener): () => void {
  if (listeners.size === 0) {
    document.addEventListener('visibilitychange', check);
    check();
  }
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
    if (listeners.size > 0) return;
    document.removeEventListener('visibilitychange', check);
    clearTimeout(timer);
    away = false;
  };
}

/** True while the page has been hidden for `RELEASE_AFTER_MS`. */
export function useHiddenAWhile(): boolean {
  const [state, setState] = useState(away);
  useEffect(() => {
    setState(away);
    return onHiddenAWhile(setState);
  }, []);
  return state;
}
