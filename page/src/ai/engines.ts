// The AI engine model: provider presets merged with saved records and detected agents,
// readiness, the one current engine every AI action uses, and the settings changes that
// choose it. No DOM.
import { PRESETS, type AIProviderConfig } from './presets';

export type { AIProviderConfig } from './presets';

/** A local AI command-line tool the host found. */
export interface FoundAgent {
  kind: string;
  name: string;
  vendor: string;
  path: string;
  version: string;
  /** "ready", "needsLogin" or "unknown". */
  login: string;
  loginCmd: string;
  plan: string;
  installUrl: string;
  models: string[];
}

/** The AI fields of the host's settings record. */
export interface EngineSettings {
  activeProvider?: string;
  activeModel?: string;
  modelChosen?: boolean;
  autoPicked?: string;
  providers: Record<string, unknown>;
}

export interface CurrentEngine {
  record: AIProviderConfig;
  ready: boolean;
  label: string;
}

/**
 * What the page knows about reaching each online engine: whether a key is stored, and for
 * a local service whether it answered its last probe.
 */
export type KeyState = Record<string, boolean>;

export const UNCONFIGURED_LABEL = '未配置 AI 引擎';
export const AGENT_PREFIX = 'cli-';

const text = (v: unknown) => (typeof v === 'string' ? v : '');
const texts = (v: unknown) => (Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : []);
const isObject = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);

/** Detection results as the host sent them, with anything malformed dropped or defaulted. */
export function normalizeAgents(list: unknown): FoundAgent[] {
  if (!Array.isArray(list)) return [];
  return list.filter(isObject).filter((a) => text(a.kind) !== '').map((a) => ({
    kind: text(a.kind),
    name: text(a.name) || text(a.kind),
    vendor: text(a.vendor),
    path: text(a.path),
    version: text(a.version),
    login: text(a.login) || 'unknown',
    loginCmd: text(a.loginCmd),
    plan: text(a.plan),
    installUrl: text(a.installUrl),
    models: texts(a.models),
  }));
}

export function agentEngine(agent: FoundAgent): AIProviderConfig {
  return {
    id: AGENT_PREFIX + agent.kind,
    name: agent.name,
    group: 'cli',
    protocol: 'cli',
    baseUrl: 'local',
    model: '',
    models: [...agent.models],
    needsKey: false,
    keyUrl: agent.installUrl,
  };
}

export const isAgentRecord = (r: AIProviderConfig) => r.protocol === 'cli';
export const agentOf = (id: string, agents: FoundAgent[]) =>
  id.startsWith(AGENT_PREFIX) ? agents.find((a) => a.kind === id.slice(AGENT_PREFIX.length)) : undefined;

/**
 * The fields of a saved record that are known and well typed. Anything else, a key
 * above all, never travels on.
 */
function savedFields(raw: unknown): Partial<AIProviderConfig> {
  if (!isObject(raw)) return {};
  const out: Partial<AIProviderConfig> = {};
  for (const k of ['name', 'group', 'protocol', 'baseUrl', 'model', 'keyUrl'] as const) if (typeof raw[k] === 'string') out[k] = raw[k] as string;
  if (Array.isArray(raw.models)) out.models = texts(raw.models);
  if (typeof raw.needsKey === 'boolean') out.needsKey = raw.needsKey;
  return out;
}

function overlay(base: AIProviderConfig, raw: unknown): AIProviderConfig {
  const saved = savedFields(raw);
  return { ...base, ...saved, id: base.id, models: saved.models?.length ? saved.models : [...base.models] };
}

/** The provider records to store: known fields only, each under its own id. */
export function cleanProviders(providers: Record<string, unknown>): Record<string, AIProviderConfig> {
  const out: Record<string, AIProviderConfig> = {};
  for (const [id, raw] of Object.entries(providers ?? {})) {
    if (isObject(raw)) out[id] = { ...(savedFields(raw) as AIProviderConfig), id };
  }
  return out;
}

/** Every preset, then every detected agent, each overlaid by its saved record. */
export function mergedTable(saved: Record<string, unknown>, agents: FoundAgent[]): AIProviderConfig[] {
  const own = (id: string) => (Object.prototype.hasOwnProperty.call(saved ?? {}, id) ? saved[id] : undefined);
  return [...PRESETS.map((p) => overlay(p, own(p.id))), ...agents.map((a) => overlay(agentEngine(a), own(AGENT_PREFIX + a.kind)))];
}

export function isReady(record: AIProviderConfig | undefined, keys: KeyState, agents: FoundAgent[]): boolean {
  if (!record) return false;
  if (record.protocol === 'cli') {
    const agent = agentOf(record.id, agents);
    return !!agent && agent.login !== 'needsLogin';
  }
  if (record.needsKey) return keys[record.id] === true;
  if (record.group !== 'local') return true;
  // A local service is ready only once it answered: an Ollama that is not running is not.
  return record.baseUrl.trim() !== '' && keys[record.id] === true;
}

/** The local services worth probing: those with an address. */
export const localServices = (table: AIProviderConfig[]) => table.filter((r) => r.group === 'local' && r.baseUrl.trim() !== '');

/** The host's message for an agent call that failed because the tool is not logged in. */
export const isAgentLoginFailure = (id: string, message: string) => id.startsWith(AGENT_PREFIX) && message.includes('需要先登录');

/** The id of the engine the user set up or the page picked; empty while nothing is set up. */
export const defaultEngineId = (e: CurrentEngine) => (e.label === UNCONFIGURED_LABEL ? '' : e.record.id);

export const engineLabel = (r: AIProviderConfig) => (r.model ? `${r.name} · ${r.model}` : r.name);

/** An engine the page chose by itself, not the user. */
const pickedByPage = (settings: EngineSettings, id: string) => !settings.modelChosen && settings.autoPicked === id;

/**
 * The engine every AI action uses. The user's choice stands; otherwise a ready agent, then
 * a keyed service, and only when nothing is ready an agent that still needs its login.
 * `gone` names a chosen engine that is no longer in the table (an agent not detected).
 */
export function currentEngine(settings: EngineSettings, keys: KeyState, agents: FoundAgent[]): CurrentEngine & { gone?: string } {
  const table = mergedTable(settings.providers, agents);
  const found = (record: AIProviderConfig, ready: boolean) => ({ record, ready, label: engineLabel(record) });
  const byId = (id: string) => table.find((r) => r.id === id);

  const active = (settings.activeProvider ?? '').trim();
  const chosen = active ? byId(active) : undefined;
  const chosenReady = isReady(chosen, keys, agents);
  if (chosen && (chosenReady || !pickedByPage(settings, active))) return found(chosen, chosenReady);
  const gone = active && !chosen ? active : undefined;
  const pick = (e: CurrentEngine) => (gone ? { ...e, gone } : e);

  const agent = agents.find((a) => a.login === 'ready') ?? agents.find((a) => a.login !== 'needsLogin');
  if (agent) return pick(found(byId(AGENT_PREFIX + agent.kind)!, true));

  const keyed = table.find((r) => r.protocol !== 'cli' && r.needsKey && keys[r.id] === true);
  if (keyed) return pick(found(keyed, true));

  if (chosen) return found(chosen, false);
  if (agents.length > 0) return pick(found(byId(AGENT_PREFIX + agents[0].kind)!, false));

  const fallback = table.find((r) => r.id === 'deepseek') ?? table[0];
  return pick({ record: fallback, ready: false, label: UNCONFIGURED_LABEL });
}

/** The notice after a detection when the chosen engine is gone and another took over. */
export function takeoverNotice(settings: EngineSettings, engine: CurrentEngine & { gone?: string }): string | null {
  if (!engine.gone) return null;
  const raw = settings.providers?.[engine.gone];
  const name = (isObject(raw) && typeof raw.name === 'string' && raw.name) || engine.gone;
  return engine.ready ? `未检测到「${name}」，已改用 ${engine.label}` : `未检测到「${name}」，请在设置中选择其他 AI 引擎`;
}

/**
 * On a first start with a logged-in agent and nothing else configured, the settings that
 * make that agent the engine; null when nothing should change.
 */
export function autoPick<S extends EngineSettings>(settings: S, keys: KeyState, agents: FoundAgent[]): S | null {
  const agent = agents.find((a) => a.login === 'ready');
  if (!agent || settings.modelChosen || (settings.activeProvider ?? '').trim() !== '' || Object.values(keys).some((v) => v === true)) return null;
  const id = AGENT_PREFIX + agent.kind;
  const providers = Object.fromEntries(mergedTable(settings.providers, agents).map((r) => [r.id, r]));
  return { ...settings, providers, activeProvider: id, autoPicked: id };
}

/** The settings with an engine chosen explicitly, and the chosen record; null for an unknown id. */
export function selectEngine<S extends EngineSettings>(
  settings: S,
  agents: FoundAgent[],
  id: string,
  model?: string,
): { settings: S; record: AIProviderConfig } | null {
  const found = mergedTable(settings.providers, agents).find((r) => r.id === id);
  if (!found) return null;
  const record = { ...found, model: model ?? found.model };
  return {
    settings: { ...settings, activeProvider: id, activeModel: record.model, modelChosen: true, providers: { ...settings.providers, [id]: record } },
    record,
  };
}

export function selectedToast(record: AIProviderConfig): string {
  return record.model ? `已切换 AI 引擎：${record.name} · ${record.model}` : `已切换 AI 引擎：${record.name}`;
}

export const withDefault = <S extends EngineSettings>(settings: S, id: string): S => ({ ...settings, activeProvider: id, modelChosen: true });

export const withProvider = <S extends EngineSettings>(settings: S, record: AIProviderConfig): S => ({
  ...settings,
  providers: { ...settings.providers, [record.id]: record },
});
