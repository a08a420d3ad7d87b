// The AI engine model: provider presets merged with saved records and detected agents,
// readiness, and the one current engine every AI action uses. No DOM.
// Interim form: only the saved active record is known; the preset table comes next.
import type { AIProviderConfig, Settings } from '../shell/host-types';

export interface FoundAgent {
  kind: string;
  name: string;
  login?: string;
  [key: string]: unknown;
}

export interface CurrentEngine {
  record: AIProviderConfig;
  ready: boolean;
  label: string;
}

export const UNCONFIGURED_LABEL = '未配置 AI 引擎';

export function currentEngine(settings: Settings, keys: Record<string, boolean>, agents: FoundAgent[]): CurrentEngine {
  const id = settings.activeProvider ?? '';
  const saved = id ? settings.providers[id] : undefined;
  if (!saved) return { record: { id: 'deepseek', name: 'DeepSeek', protocol: 'openai' }, ready: false, label: UNCONFIGURED_LABEL };
  const agentReady = agents.some((a) => `cli-${a.kind}` === id && a.login !== 'needsLogin');
  const ready = saved.protocol === 'cli' ? agentReady : saved.needsKey === false || keys[id] === true;
  const name = String(saved.name ?? id);
  const model = String(saved.model ?? '');
  return { record: saved, ready, label: model ? `${name} · ${model}` : name };
}
