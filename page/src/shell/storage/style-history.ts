// Undo and redo of style changes. Changes within 450 ms of each other form one step.

export const GROUP_MS = 450;
export const MAX_STEPS = 30;

export interface StyleHistory<T> {
  current: T;
  undo: T[];
  redo: T[];
  /** Time of the last recorded change; 0 starts a new step. */
  lastAt: number;
}

export const installStyle = <T>(current: T): StyleHistory<T> => ({ current, undo: [], redo: [], lastAt: 0 });

export function changeStyle<T>(h: StyleHistory<T>, next: T | ((old: T) => T), now: number): StyleHistory<T> {
  const value = typeof next === 'function' ? (next as (old: T) => T)(h.current) : next;
  if (sameValue(value, h.current)) return h;
  const startsStep = h.lastAt === 0 || now - h.lastAt > GROUP_MS;
  const undo = startsStep ? [...h.undo, h.current].slice(-MAX_STEPS) : h.undo;
  return { current: value, undo, redo: [], lastAt: now };
}

export function undoStyle<T>(h: StyleHistory<T>): StyleHistory<T> {
  if (!h.undo.length) return h;
  return {
    current: h.undo[h.undo.length - 1],
    undo: h.undo.slice(0, -1),
    redo: [h.current, ...h.redo].slice(0, MAX_STEPS),
    lastAt: 0,
  };
}

export function redoStyle<T>(h: StyleHistory<T>): StyleHistory<T> {
  if (!h.redo.length) return h;
  return {
    current: h.redo[0],
    undo: [...h.undo, h.current].slice(-MAX_STEPS),
    redo: h.redo.slice(1),
    lastAt: 0,
  };
}

/**
 * Applies a change to the current record and to every step, adding no step: per-card
 * values renumbered with the text after a card is deleted or moved.
 */
export function reviseStyle<T>(h: StyleHistory<T>, revise: (old: T) => T): StyleHistory<T> {
  return { ...h, current: revise(h.current), undo: h.undo.map(revise), redo: h.redo.map(revise) };
}

/** Equality by value of plain records (key order does not matter). */
export function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null || Array.isArray(a) !== Array.isArray(b)) return false;
  const ka = Object.keys(a).filter((k) => (a as Record<string, unknown>)[k] !== undefined);
  const kb = Object.keys(b).filter((k) => (b as Record<string, unknown>)[k] !== undefined);
  return ka.length === kb.length && ka.every((k) => sameValue((a as Record<string, unknown>)[k], (b as Record<string, unknown>)[k]));
}
