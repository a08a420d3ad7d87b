// Makes catalogue fonts usable: tries an installed copy, then each web source in
// order, verifies the family really covers the text about to be drawn, and keeps
// the working source for later cards. Network failures never raise; they make the
// font unavailable for that request.
import type { FontSource, FontEntry } from './catalog';
import { browserFontPlatform, type FontPlatform } from './platform';

export const STYLESHEET_TIMEOUT_MS = 2500;
export const FONT_FILE_TIMEOUT_MS = 4000;
export const LOCAL_FACE_TIMEOUT_MS = 1500;
export const RETRY_BACKOFF_MS = 10_000;
export const PROBE_TEXT = '砚页海报ABC';

/** Distinct characters of the text without white space, sorted by code unit. */
export function fontSample(text: string): string {
  const chars = new Set(Array.from(text.replace(/\s+/g, '')));
  if (chars.size === 0) return PROBE_TEXT;
  return Array.from(chars)
    .sort((a, b) => (a < b ? -1 : a > b ? 1 : 0))
    .join('');
}

interface ActiveSource {
  /** The catalogue source, or null for an installed copy. */
  source: FontSource | null;
  family: string;
  dispose: () => void;
}

interface FontState {
  active?: ActiveSource;
  retryAt: number;
  pending?: { sample: string; result: Promise<string | null> };
  localTried: boolean;
}

const TIMED_OUT = Symbol('timed out');

function within<T>(work: Promise<T>, ms: number): Promise<T | typeof TIMED_OUT> {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => resolve(TIMED_OUT), ms);
    work.then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (error) => {
        clearTimeout(timer);
        reject(error);
      },
    );
  });
}

const quoted = (family: string) => `"${family.replace(/["\\]/g, '\\$&')}"`;
const cssUrl = (url: string) => `url(${JSON.stringify(url)})`;

export interface FontLoader {
  ensure(font: FontEntry, text: string, signal?: AbortSignal): Promise<string | null>;
}

export function createFontLoader(platform: FontPlatform = browserFontPlatform): FontLoader {
  const states = new Map<string, FontState>();

  function stateOf(id: string): FontState {
    let state = states.get(id);
    if (!state) {
      state = { retryAt: 0, localTried: false };
      states.set(id, state);
    }
    return state;
  }

  async function probe(font: FontEntry, family: string, sample: string): Promise<boolean> {
    const weights = new Set([font.weight, font.boldWeight ?? font.weight]);
    for (const weight of weights) {
      const descriptor = `${weight} 48px ${quoted(family)}`;
      let faces = await platform.loadFaces(descriptor, sample);
      if (faces === 0) faces = await platform.loadFaces(descriptor, PROBE_TEXT);
      if (faces === 0) return false;
    }
    return true;
  }

  async function probeWithin(font: FontEntry, family: string, sample: string, ms: number): Promise<boolean> {
    try {
      return (await within(probe(font, family, sample), ms)) === true;
    } catch {
      return false;
    }
  }

  async function loadFontFile(font: FontEntry, source: FontSource, family: string): Promise<ActiveSource | null> {
    try {
      const face = platform.loadFace(family, cssUrl(source.fontUrl!), font.weight);
      const outcome = await within(face.loaded, source.timeoutMs ?? FONT_FILE_TIMEOUT_MS);
      if (outcome === TIMED_OUT) return null;
      return { source, family, dispose: face.add() };
    } catch {
      return null;
    }
  }

  async function loadStylesheets(
    font: FontEntry,
    source: FontSource,
    family: string,
    sample: string,
  ): Promise<ActiveSource | null> {
    let sheets: ReturnType<FontPlatform['addStylesheets']> | undefined;
    try {
      sheets = platform.addStylesheets(source.cssUrls!);
      const pending = sheets;
      const work = pending.loaded.then(() => probe(font, family, sample));
      const ok = await within(work, source.timeoutMs ?? STYLESHEET_TIMEOUT_MS);
      if (ok === true) return { source, family, dispose: pending.remove };
    } catch {
      // a failed link or probe counts as an unavailable source
    }
    sheets?.remove();
    return null;
  }

  function loadSource(font: FontEntry, source: FontSource, sample: string): Promise<ActiveSource | null> {
    const family = source.family ?? font.family;
    if (source.fontUrl) return loadFontFile(font, source, family);
    if (source.cssUrls?.length) return loadStylesheets(font, source, family, sample);
    return Promise.resolve(null);
  }

  /** Registers installed copies under the catalogue family; succeeds when the regular weight is present. */
  async function loadInstalled(font: FontEntry): Promise<ActiveSource | null> {
    const faces = font.localFaces ?? [];
    const added: Array<() => void> = [];
    let regular = false;
    for (const local of faces) {
      const src = local.names.map((name) => `local(${quoted(name)})`).join(', ');
      try {
        const face = platform.loadFace(font.family, src, local.weight);
        if ((await within(face.loaded, LOCAL_FACE_TIMEOUT_MS)) === TIMED_OUT) continue;
        added.push(face.add());
        if (local.weight === font.weight) regular = true;
      } catch {
        // not installed
      }
    }
    if (!regular) {
      added.forEach((dispose) => dispose());
      return null;
    }
    return { source: null, family: font.family, dispose: () => added.forEach((dispose) => dispose()) };
  }

  async function request(font: FontEntry, state: FontState, sample: string, signal?: AbortSignal) {
    const cancelled = () => signal?.aborted === true;
    if (cancelled()) return null;

    let dropped: FontSource | undefined;
    const active = state.active;
    if (active) {
      // Installed copies and font files hold every glyph; stylesheets load subsets on demand.
      if (!active.source || active.source.fontUrl) return active.family;
      const ms = active.source.timeoutMs ?? STYLESHEET_TIMEOUT_MS;
      if (await probeWithin(font, active.family, sample, ms)) return active.family;
      active.dispose();
      state.active = undefined;
      dropped = active.source;
    }

    const candidates: Array<() => Promise<ActiveSource | null>> = [];
    if (!state.localTried && font.localFaces?.length) {
      candidates.push(async () => {
        const installed = await loadInstalled(font);
        // Look only once for a copy that is not there; a found copy disposed by a
        // cancelled request is looked up again next time.
        if (!installed) state.localTried = true;
        return installed;
      });
    }
    for (const source of font.sources ?? []) {
      if (source !== dropped) candidates.push(() => loadSource(font, source, sample));
    }
    for (const attempt of candidates) {
      if (cancelled()) return null;
      const loaded = await attempt();
      if (cancelled()) {
        loaded?.dispose();
        return null;
      }
      if (loaded) {
        state.active = loaded;
        state.retryAt = 0;
        return loaded.family;
      }
    }
    state.retryAt = platform.now() + RETRY_BACKOFF_MS;
    return null;
  }

  async function ensure(font: FontEntry, text: string, signal?: AbortSignal): Promise<string | null> {
    if (!font.sources?.length && !font.localFaces?.length) return font.family;
    const sample = fontSample(text);
    const state = stateOf(font.id);
    while (state.pending && !signal?.aborted) {
      if (state.pending.sample === sample) return state.pending.result;
      await state.pending.result;
    }
    if (signal?.aborted || state.retryAt > platform.now()) return null;

    const result = request(font, state, sample, signal).catch(() => null);
    const pending = { sample, result };
    state.pending = pending;
    void result.then(() => {
      if (state.pending === pending) state.pending = undefined;
    });
    return result;
  }

  return { ensure };
}
