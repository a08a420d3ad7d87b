// The editor's own undo history. The web view's history loses the buttons' edits (they replace
// the whole value) and undoes typing a character at a time; here typing is grouped by word and
// every button, tool or outside change is one step.

export type ChangeKind = 'typing' | 'step';

export interface TextState {
  text: string;
  /** The part that changed, selected after an undo or redo. */
  selectionStart: number;
  selectionEnd: number;
}

interface Span {
  start: number;
  removed: string;
  inserted: string;
}

/** The one region where `after` differs from `before` (common start and end left out). */
export function diffSpan(before: string, after: string): Span {
  let start = 0;
  const max = Math.min(before.length, after.length);
  while (start < max && before[start] === after[start]) start++;
  let tail = 0;
  while (tail < max - start && before[before.length - 1 - tail] === after[after.length - 1 - tail]) tail++;
  return { start, removed: before.slice(start, before.length - tail), inserted: after.slice(start, after.length - tail) };
}

// White space and punctuation end a word; the next word typed is a new step.
const BOUNDARY = /[\s，。！？；：、,.!?;:]/u;
// Typing after a pause of this long starts a new step as well.
const PAUSE_MS = 1500;
const LIMIT = 200;

interface Group {
  deleting: boolean;
  /** Where the caret is after the group's last change. */
  at: number;
  time: number;
  closed: boolean;
  /** The group holds a word, and its last character is white space or punctuation. */
  word: boolean;
  afterBoundary: boolean;
  /** Started by an input method, whose changes stay together until it commits. */
  composing: boolean;
}

export class TextHistory {
  private undos: string[] = [];
  private redos: string[] = [];
  private group: Group | null = null;

  constructor(private current: string) {}

  /** Takes the text after a change; `composing` keeps an input method's changes in one step. */
  change(next: string, kind: ChangeKind, now: number, composing = false): void {
    if (next === this.current) return;
    const span = diffSpan(this.current, next);
    const inComposition = composing && !!this.group?.composing;
    const continued = kind === 'typing' && (inComposition || this.continues(span, now));
    if (!continued) {
      this.undos.push(this.current);
      if (this.undos.length > LIMIT) this.undos.shift();
    }
    this.redos = [];
    this.current = next;
    if (kind !== 'typing') {
      this.group = null;
      return;
    }
    const chars = [...span.inserted];
    const word = (continued && !!this.group?.word) || chars.some((c) => !BOUNDARY.test(c));
    const afterBoundary = chars.length > 0 && BOUNDARY.test(chars[chars.length - 1]);
    this.group = { deleting: !span.inserted, at: span.start + span.inserted.length, time: now, closed: false, word, afterBoundary, composing };
  }

  /** The undo and redo steps, oldest undo first and next redo last, as a session keeps them. */
  steps(): { undo: string[]; redo: string[] } {
    return { undo: [...this.undos], redo: [...this.redos] };
  }

  /** Takes back the steps of a saved session; the current text stays. */
  load(undo: readonly string[], redo: readonly string[]): void {
    this.undos = undo.slice(-LIMIT);
    this.redos = redo.slice(-LIMIT);
    this.group = null;
  }

  /** Ends the open group: an input method committed, or the caret went elsewhere. */
  closeGroup(): void {
    if (this.group) this.group = { ...this.group, closed: true, composing: false };
  }

  undo(): TextState | null {
    return this.step(this.undos, this.redos);
  }

  redo(): TextState | null {
    return this.step(this.redos, this.undos);
  }

  private continues(span: Span, now: number): boolean {
    const g = this.group;
    if (!g || g.closed || now - g.time > PAUSE_MS) return false;
    if (!span.removed) return !g.deleting && span.start === g.at && !(g.word && g.afterBoundary && !BOUNDARY.test(span.inserted[0]));
    // Backspace ends where the group's caret was; Delete starts there.
    return !span.inserted && g.deleting && (span.start + span.removed.length === g.at || span.start === g.at);
  }

  private step(from: string[], to: string[]): TextState | null {
    const text = from.pop();
    if (text === undefined) return null;
    to.push(this.current);
    const span = diffSpan(this.current, text);
    this.current = text;
    this.group = null;
    return { text, selectionStart: span.start, selectionEnd: span.start + span.inserted.length };
  }
}
