// The working session: what a person would miss when the page goes away (a crash, or the
// host discarding a page hidden for long) beyond the draft itself. Read field by field: a
// damaged field falls back to its default and the rest is still used.
import { GALLERY_BATCH_SIZE, GALLERY_FILTERS, type GalleryFilter } from '../../engine/gallery';
import { normalizePrefs, type Prefs } from '../../engine/prefs';
import { EMPTY_RESULTS, HISTORY_LIMIT, type AICard, type ModeResults } from '../../ai/writing/card-list';
import { isWritingMode, type WritingMode } from '../../ai/writing/modes';
import type { DraftSnapshot } from './storage';
import { MAX_STEPS } from './style-history';

export const SESSION_KEY = 'pavu_session_v1';
/** Undo steps of the editor's text kept in a session, as the editor keeps them. */
export const MAX_TEXT_STEPS = 200;
/** Batches of the gallery kept in a session: the shown one, eight before it and one after. */
export const MAX_GALLERY_BATCHES = 10;
/** Scrolling places kept in a session. */
export const MAX_SCROLLS = 24;

export type SessionDialog =
  | { kind: 'none' }
  | { kind: 'ai'; mode: WritingMode }
  | { kind: 'prefs'; tab: string }
  | { kind: 'gallery' };

export interface WritingSession {
  mode: WritingMode;
  topic: string;
  source: string;
  /** The extra instruction typed for each mode. */
  extras: Partial<Record<WritingMode, string>>;
  results: Partial<Record<WritingMode, ModeResults>>;
}

/** Which gallery batches were made (the seed of each) and which one is shown. */
export interface GalleryPlace {
  filter: GalleryFilter;
  shown: number;
  /** Never empty. */
  seeds: number[];
  /** The look signatures the first batch kept clear of. */
  avoided: string[];
}

export interface Session {
  savedAt: number;
  /** The deck text as it stood; null when the draft is newer or the value is damaged. */
  text: string | null;
  selection: { start: number; end: number } | null;
  card: number;
  textUndo: string[];
  textRedo: string[];
  styleUndo: Prefs[];
  styleRedo: Prefs[];
  dialog: SessionDialog;
  writing: WritingSession | null;
  editorScroll: number;
  /** The side panel's tab. */
  panel: string;
  /** The recipe form open in the style panel with what was typed in it. */
  recipeForm: { kind: 'save' | 'import'; text: string } | null;
  gallery: GalleryPlace | null;
  /** Scroll offsets by place (a dialog's list, a panel tab). */
  scrolls: Record<string, number>;
}

export const EMPTY_SESSION: Session = Object.freeze({
  savedAt: 0, text: null, selection: null, card: 0, textUndo: [], textRedo: [], styleUndo: [], styleRedo: [],
  dialog: { kind: 'none' }, writing: null, editorScroll: 0, panel: '', recipeForm: null,
  gallery: null, scrolls: {},
}) as Session;

const isRecord = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);
const count = (v: unknown) => (typeof v === 'number' && Number.isInteger(v) && v >= 0 ? v : null);
const text = (v: unknown) => (typeof v === 'string' ? v : '');
const strings = (v: unknown, max: number) => (Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string').slice(-max) : []);
const prefsList = (v: unknown) => (Array.isArray(v) ? v.filter(isRecord).slice(-MAX_STEPS).map(normalizePrefs) : []);

function readDialog(v: unknown): SessionDialog {
  if (!isRecord(v)) return { kind: 'none' };
  if (v.kind === 'ai') return { kind: 'ai', mode: isWritingMode(v.mode) ? v.mode : 'writeXhs' };
  if (v.kind === 'prefs') return { kind: 'prefs', tab: text(v.tab) };
  if (v.kind === 'gallery') return { kind: 'gallery' };
  return { kind: 'none' };
}

function readCards(v: unknown): AICard[] {
  if (!Array.isArray(v)) return [];
  return v.filter((c): c is AICard => isRecord(c) && typeof c.id === 'string' && typeof c.text === 'string').map((c) => ({ id: c.id, text: c.text }));
}

function readResults(v: unknown): ModeResults {
  if (!isRecord(v)) return EMPTY_RESULTS;
  return {
    cards: readCards(v.cards),
    caption: text(v.caption),
    latencyMs: typeof v.latencyMs === 'number' && Number.isFinite(v.latencyMs) ? v.latencyMs : null,
    history: Array.isArray(v.history) ? v.history.map(readCards).filter((l) => l.length > 0).slice(-HISTORY_LIMIT) : [],
  };
}

function readWriting(v: unknown): WritingSession | null {
  if (!isRecord(v)) return null;
  const results: WritingSession['results'] = {};
  if (isRecord(v.results)) for (const [mode, r] of Object.entries(v.results)) if (isWritingMode(mode)) results[mode] = readResults(r);
  const mode = isWritingMode(v.mode) ? v.mode : 'writeXhs';
  const extras: WritingSession['extras'] = {};
  if (isRecord(v.extras)) for (const [m, e] of Object.entries(v.extras)) if (isWritingMode(m)) extras[m] = text(e);
  return { mode, topic: text(v.topic), source: text(v.source), extras, results };
}

function readRecipeForm(v: unknown): Session['recipeForm'] {
  if (!isRecord(v) || (v.kind !== 'save' && v.kind !== 'import')) return null;
  return { kind: v.kind, text: text(v.text) };
}

function readGallery(v: unknown): GalleryPlace | null {
  if (!isRecord(v) || !GALLERY_FILTERS.includes(v.filter as GalleryFilter) || !Array.isArray(v.seeds)) return null;
  const seeds = v.seeds.filter((x): x is number => Number.isSafeInteger(x) && (x as number) >= 0).slice(-MAX_GALLERY_BATCHES);
  if (seeds.length === 0) return null;
  const shown = count(v.shown);
  return {
    filter: v.filter as GalleryFilter,
    shown: shown === null ? seeds.length - 1 : Math.min(shown, seeds.length - 1),
    seeds,
    avoided: strings(v.avoided, GALLERY_BATCH_SIZE),
  };
}

function readScrolls(v: unknown): Record<string, number> {
  if (!isRecord(v)) return {};
  const offsets = Object.entries(v).filter((e): e is [string, number] => typeof e[1] === 'number' && Number.isFinite(e[1]) && e[1] >= 0);
  return Object.fromEntries(offsets.slice(0, MAX_SCROLLS).map(([place, top]) => [place, Math.round(top)]));
}

function readSelection(v: unknown, length: number): Session['selection'] {
  if (!isRecord(v)) return null;
  const start = count(v.start);
  const end = count(v.end);
  return start !== null && end !== null && start <= end && end <= length ? { start, end } : null;
}

/**
 * The stored session read back. A draft saved after the session holds the newer text: the
 * session's text then becomes one more undo step, and its caret and redo steps are dropped.
 */
export function readSession(value: unknown, draft: DraftSnapshot | null): Session {
  if (!isRecord(value)) return EMPTY_SESSION;
  const savedAt = typeof value.savedAt === 'number' && Number.isFinite(value.savedAt) ? value.savedAt : 0;
  const stored = typeof value.text === 'string' ? value.text : null;
  const textUndo = strings(value.textUndo, MAX_TEXT_STEPS);
  const newerDraft = !!draft && draft.input.text.trim() !== '' && draft.input.text !== stored && draft.createdAt > savedAt;
  const base = {
    savedAt,
    card: count(value.card) ?? 0,
    styleUndo: prefsList(value.styleUndo),
    styleRedo: prefsList(value.styleRedo),
    dialog: readDialog(value.dialog),
    writing: readWriting(value.writing),
    editorScroll: count(value.editorScroll) ?? 0,
    panel: text(value.panel),
    recipeForm: readRecipeForm(value.recipeForm),
    gallery: readGallery(value.gallery),
    scrolls: readScrolls(value.scrolls),
  };
  if (newerDraft) {
    const undo = stored === null ? textUndo : [...textUndo, stored].slice(-MAX_TEXT_STEPS);
    return { ...base, text: null, selection: null, textUndo: undo, textRedo: [] };
  }
  return {
    ...base,
    text: stored,
    selection: stored === null ? null : readSelection(value.selection, stored.length),
    textUndo: stored === null ? [] : textUndo,
    textRedo: stored === null ? [] : strings(value.textRedo, MAX_TEXT_STEPS),
  };
}
