// A change the user made while the stored settings were unread (the host did not answer at
// start), put on top of the stored record once it can be read, so the save keeps the rest.
import type { Settings } from './host-types';

type Fields = Record<string, unknown>;

const same = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

/** `onto` with every field that `next` changed against `shown`; a field removed in `next` is removed. */
function changesOnto(onto: Fields, shown: Fields, next: Fields, skip?: string): Fields {
  const out = { ...onto };
  for (const key of new Set([...Object.keys(shown), ...Object.keys(next)])) {
    if (key === skip || same(shown[key], next[key])) continue;
    if (next[key] === undefined) delete out[key];
    else out[key] = next[key];
  }
  return out;
}

/**
 * The stored record with what `next` changed against `shown`, the record the user changed:
 * top-level fields, and provider records one by one.
 */
export function rebaseSettings(stored: Settings, shown: Settings, next: Settings): Settings {
  const fields = changesOnto(stored as unknown as Fields, shown as unknown as Fields, next as unknown as Fields, 'providers');
  return { ...(fields as unknown as Settings), providers: changesOnto(stored.providers ?? {}, shown.providers ?? {}, next.providers ?? {}) };
}
