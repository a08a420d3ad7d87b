// The online model services the studio knows out of the box. Order matters: it is the
// order of the engine table and of the fallback rules.

export type ProviderGroup = 'provider' | 'relay' | 'local' | 'cli';

/** One engine's configuration as it travels to the host and into `settings.providers`. */
export interface AIProviderConfig {
  id: string;
  name: string;
  group: string;
  protocol: string;
  baseUrl: string;
  model: string;
  models: string[];
  needsKey: boolean;
  keyUrl: string;
}

export const GROUP_NAMES: Record<Exclude<ProviderGroup, 'cli'>, string> = {
  provider: '模型厂商',
  relay: '聚合平台',
  local: '本机服务',
};

function preset(id: string, name: string, group: ProviderGroup, baseUrl: string, models: string[], keyUrl = ''): AIProviderConfig {
  return { id, name, group, protocol: 'openai', baseUrl, model: models[0] ?? '', models, needsKey: group !== 'local', keyUrl };
}

export const PRESETS: readonly AIProviderConfig[] = [
  preset('deepseek', 'DeepSeek', 'provider', 'https://api.deepseek.com/v1', ['deepseek-chat', 'deepseek-reasoner'], 'https://platform.deepseek.com/api_keys'),
  preset('doubao', '豆包（火山方舟）', 'provider', 'https://ark.cn-beijing.volces.com/api/v3', ['doubao-seed-1-6-251015', 'doubao-seed-1-6-flash-250828'], 'https://console.volcengine.com/ark/region:ark+cn-beijing/apiKey'),
  preset('siliconflow', '硅基流动', 'relay', 'https://api.siliconflow.cn/v1', ['deepseek-ai/DeepSeek-V3.2', 'Qwen/Qwen3-235B-A22B-Instruct-2507'], 'https://cloud.siliconflow.cn/account/ak'),
  preset('openrouter', 'OpenRouter', 'relay', 'https://openrouter.ai/api/v1', ['anthropic/claude-sonnet-4.5', 'openai/gpt-4.1', 'google/gemini-2.5-flash'], 'https://openrouter.ai/settings/keys'),
  {
    id: 'anthropic',
    name: 'Claude（Anthropic）',
    group: 'provider',
    protocol: 'anthropic',
    baseUrl: 'https://api.anthropic.com',
    model: 'claude-sonnet-4-5',
    models: ['claude-sonnet-4-5', 'claude-haiku-4-5', 'claude-opus-4-5'],
    needsKey: true,
    keyUrl: 'https://console.anthropic.com/settings/keys',
  },
  preset('openai', 'OpenAI', 'provider', 'https://api.openai.com/v1', ['gpt-4.1-mini', 'gpt-4.1', 'gpt-4o'], 'https://platform.openai.com/api-keys'),
  preset('google-gemini', 'Google Gemini', 'provider', 'https://generativelanguage.googleapis.com/v1beta/openai', ['gemini-2.5-flash', 'gemini-2.5-pro'], 'https://aistudio.google.com/apikey'),
  preset('moonshot', 'Kimi（月之暗面）', 'provider', 'https://api.moonshot.cn/v1', ['kimi-k2-0905-preview', 'moonshot-v1-8k'], 'https://platform.moonshot.cn/console/api-keys'),
  preset('zhipu', '智谱 GLM', 'provider', 'https://open.bigmodel.cn/api/paas/v4', ['glm-4.5-air', 'glm-4.5'], 'https://open.bigmodel.cn/usercenter/apikeys'),
  preset('qwen-cn', '通义千问（百炼）', 'provider', 'https://dashscope.aliyuncs.com/compatible-mode/v1', ['qwen-plus', 'qwen-max', 'qwen-turbo'], 'https://bailian.console.aliyun.com/?tab=model#/api-key'),
  preset('minimax-cn', 'MiniMax', 'provider', 'https://api.minimaxi.com/v1', ['MiniMax-M2'], 'https://platform.minimaxi.com/user-center/basic-information/interface-key'),
  preset('stepfun', '阶跃星辰', 'provider', 'https://api.stepfun.com/v1', ['step-2-16k'], 'https://platform.stepfun.com/interface-key'),
  preset('groq', 'Groq', 'provider', 'https://api.groq.com/openai/v1', ['llama-3.3-70b-versatile'], 'https://console.groq.com/keys'),
  preset('xai', 'xAI（Grok）', 'provider', 'https://api.x.ai/v1', ['grok-3-mini', 'grok-3'], 'https://console.x.ai/'),
  preset('tokendance', 'TokenDance', 'relay', 'https://api.vectorcontrol.tech/gateway/v1', ['deepseek-chat', 'claude-sonnet-4-5'], 'https://tokendance.vectorcontrol.tech/en/docs/gateway-access'),
  preset('opencode-go', 'OpenCode Go', 'relay', 'https://opencode.ai/zen/go/v1', ['deepseek-chat'], 'https://opencode.ai/auth'),
  preset('ollama', 'Ollama', 'local', 'http://127.0.0.1:11434/v1', ['qwen3:8b', 'gemma3:12b']),
  preset('lmstudio', 'LM Studio', 'local', 'http://127.0.0.1:1234/v1', []),
  preset('magpie', 'Magpie', 'local', 'http://127.0.0.1:3425/v1', [], 'https://github.com/yetone/magpie'),
  { ...preset('custom', '自定义（OpenAI 兼容）', 'provider', '', []), needsKey: true },
];

/** Presets whose key presence the studio asks the host about. */
export const KEYED_PRESET_IDS: readonly string[] = PRESETS.filter((p) => p.needsKey).map((p) => p.id);

/** Shown in the short list of the settings even without a key. */
export const FEATURED_IDS: readonly string[] = ['deepseek', 'doubao', 'siliconflow', 'openrouter'];

/** The usual look of a key, for the empty key field. */
const KEY_HINTS: Record<string, string> = {
  anthropic: 'sk-ant-…',
  openrouter: 'sk-or-…',
  'google-gemini': 'AIza…',
  groq: 'gsk_…',
  xai: 'xai-…',
  doubao: 'ark-…',
};
export const keyHint = (id: string) => KEY_HINTS[id] ?? 'sk-…';
