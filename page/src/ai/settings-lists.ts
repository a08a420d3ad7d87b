// What the AI settings show in their lists: the short provider list, the rest by group,
// model chips and the login states of local agents. No DOM.
import { FEATURED_IDS, GROUP_NAMES, type AIProviderConfig } from './presets';
import type { KeyState } from './engines';

export const SHORT_LIST_MAX = 5;
export const CHIPS_MAX = 32;
export const CUSTOM_ID = 'custom';

/** Green in the lists: a stored key, a local service that answered, or neither needed. */
export const keyOk = (r: AIProviderConfig, keys: KeyState) => (!r.needsKey && r.group !== 'local') || keys[r.id] === true;

const online = (table: AIProviderConfig[]) => table.filter((r) => r.protocol !== 'cli' && r.id !== CUSTOM_ID);

/**
 * The online services worth showing at once, in table order: the current and the selected
 * one always, then those with a key, then the featured ones, at most five.
 */
export function shortList(table: AIProviderConfig[], keys: KeyState, currentId: string, selectedId: string): AIProviderConfig[] {
  const rank = (r: AIProviderConfig) => (r.id === currentId || r.id === selectedId ? 0 : keys[r.id] === true ? 1 : FEATURED_IDS.includes(r.id) ? 2 : 3);
  const wanted = online(table).filter((r) => rank(r) < 3);
  const kept = [...wanted].sort((a, b) => rank(a) - rank(b)).slice(0, SHORT_LIST_MAX);
  return wanted.filter((r) => kept.includes(r));
}

/** The online services left out of the short list, under their group names. */
export function moreGroups(table: AIProviderConfig[], shown: AIProviderConfig[]): { name: string; records: AIProviderConfig[] }[] {
  const rest = online(table).filter((r) => !shown.some((s) => s.id === r.id));
  return (Object.keys(GROUP_NAMES) as (keyof typeof GROUP_NAMES)[])
    .map((g) => ({ name: GROUP_NAMES[g], records: rest.filter((r) => r.group === g) }))
    .filter((g) => g.records.length > 0);
}

/** Distinct non-empty model names: the record's, the fetched ones, then the typed one. */
export function modelChips(models: string[], fetched: string[], typed: string): string[] {
  const out: string[] = [];
  for (const name of [...models, ...fetched, typed].map((n) => n.trim())) if (name && !out.includes(name)) out.push(name);
  return out.slice(0, CHIPS_MAX);
}

export interface LoginLook {
  text: string;
  dot: string;
  background: string;
  color: string;
  border: string;
}

const LOGIN_LOOKS: Record<string, LoginLook> = {
  ready: { text: '可用', dot: '#10B981', background: '#ECFDF5', color: '#047857', border: '#A7F3D0' },
  needsLogin: { text: '需要登录', dot: '#F59E0B', background: '#FFFBEB', color: '#B45309', border: '#FDE68A' },
};
const UNKNOWN_LOOK: LoginLook = { text: '待确认', dot: '#94A3B8', background: '#F1F5F9', color: '#475569', border: '#CBD5E1' };

export const loginLook = (login: string): LoginLook => LOGIN_LOOKS[login] ?? UNKNOWN_LOOK;

/** "{seconds}s" with one decimal, from whole milliseconds. */
export const seconds = (ms: number) => `${(Math.max(0, ms) / 1000).toFixed(1)}s`;
