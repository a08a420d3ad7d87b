// The engine model: presets, the merged table, readiness, the current-engine rules,
// auto-pick, choosing an engine and the lists of the AI settings.
import { describe, expect, it } from 'vitest';
import {
  autoPick, cleanProviders, currentEngine, defaultEngineId, isReady, mergedTable, normalizeAgents, selectEngine, selectedToast, takeoverNotice, UNCONFIGURED_LABEL,
  type EngineSettings, type FoundAgent,
} from '../src/ai/engines';
import { KEYED_PRESET_IDS, PRESETS } from '../src/ai/presets';
import { modelChips, moreGroups, shortList } from '../src/ai/settings-lists';

const agent = (kind: string, login: string, extra: Partial<FoundAgent> = {}): FoundAgent =>
  normalizeAgents([{ kind, name: { claude: 'Claude Code', codex: 'Codex', gemini: 'Gemini CLI' }[kind] ?? kind, login, version: '1.0', ...extra }])[0];
const settings = (s: Partial<EngineSettings> = {}): EngineSettings => ({ providers: {}, ...s });
const claudeReady = agent('claude', 'ready', { models: ['sonnet', 'opus', 'haiku'] });
const codexNeedsLogin = agent('codex', 'needsLogin');

describe('presets', () => {
  it('have unique ids, parseable endpoints and consistent defaults', () => {
    expect(new Set(PRESETS.map((p) => p.id)).size).toBe(20);
    for (const p of PRESETS) {
      if (p.id === 'custom') {
        expect(p.baseUrl).toBe('');
        continue;
      }
      const url = new URL(p.baseUrl);
      expect(url.protocol, p.id).toBe(p.group === 'local' ? 'http:' : 'https:');
      if (p.group === 'local') expect(url.hostname, p.id).toBe('127.0.0.1');
      if (p.keyUrl) expect(new URL(p.keyUrl).protocol, p.id).toBe('https:');
      expect(p.model, p.id).toBe(p.models[0] ?? '');
      expect(p.needsKey, p.id).toBe(p.group !== 'local');
    }
    expect(PRESETS.map((p) => p.id).slice(0, 4)).toEqual(['deepseek', 'doubao', 'siliconflow', 'openrouter']);
    expect(PRESETS.find((p) => p.id === 'anthropic')).toMatchObject({ protocol: 'anthropic', model: 'claude-sonnet-4-5' });
    expect(PRESETS.filter((p) => p.protocol !== 'openai').map((p) => p.id)).toEqual(['anthropic']);
    expect(KEYED_PRESET_IDS).toHaveLength(17);
    expect(KEYED_PRESET_IDS).not.toContain('ollama');
  });

  it('keep their URL paths', () => {
    const path = (id: string) => new URL(PRESETS.find((p) => p.id === id)!.baseUrl).pathname;
    expect(['deepseek', 'doubao', 'openrouter', 'google-gemini', 'zhipu', 'qwen-cn', 'groq', 'tokendance', 'opencode-go', 'anthropic', 'ollama'].map(path)).toEqual([
      '/v1', '/api/v3', '/api/v1', '/v1beta/openai', '/api/paas/v4', '/compatible-mode/v1', '/openai/v1', '/gateway/v1', '/zen/go/v1', '/', '/v1',
    ]);
  });
});

describe('merged table', () => {
  it('overlays saved records, keeps preset models for an empty list and drops unknown ids and foreign fields', () => {
    const table = mergedTable(
      {
        deepseek: { id: 'wrong', model: 'deepseek-reasoner', models: [], baseUrl: 'https://proxy.example/v1', apiKey: 'sk-secret', needsKey: 'no' },
        'cli-claude': { model: 'opus' },
        'cli-codex': { model: 'gpt-5' }, // saved, but codex is not detected
        gone: { id: 'gone', name: 'Gone' },
      },
      [claudeReady],
    );
    expect(table.map((r) => r.id)).toEqual([...PRESETS.map((p) => p.id), 'cli-claude']);
    expect(table[0]).toEqual({ ...PRESETS[0], model: 'deepseek-reasoner', baseUrl: 'https://proxy.example/v1' });
    expect(table.at(-1)).toEqual({
      id: 'cli-claude', name: 'Claude Code', group: 'cli', protocol: 'cli', baseUrl: 'local', model: 'opus',
      models: ['sonnet', 'opus', 'haiku'], needsKey: false, keyUrl: '',
    });
  });

  it('stores provider records without any field it does not know', () => {
    expect(cleanProviders({ x: { name: 'X', apiKey: 'sk-1', key: 'k', models: ['a', 3], needsKey: false }, y: 'junk' })).toEqual({
      x: { id: 'x', name: 'X', models: ['a'], needsKey: false },
    });
  });
});

describe('readiness', () => {
  const find = (id: string, saved: Record<string, unknown> = {}, agents: FoundAgent[] = []) => mergedTable(saved, agents).find((r) => r.id === id);
  it.each([
    ['no record', undefined, {}, [], false],
    ['deepseek without a key', find('deepseek'), {}, [], false],
    ['deepseek with a key', find('deepseek'), { deepseek: true }, [], true],
    ['ollama not probed yet', find('ollama'), {}, [], false],
    ['ollama that did not answer', find('ollama'), { ollama: false }, [], false],
    ['ollama that answered', find('ollama'), { ollama: true }, [], true],
    ['ollama with a cleared base URL', find('ollama', { ollama: { baseUrl: '  ' } }), { ollama: true }, [], false],
    ['custom without a key', find('custom'), {}, [], false],
    ['a ready agent', find('cli-claude', {}, [claudeReady]), {}, [claudeReady], true],
    ['an agent with login unknown', find('cli-gemini', {}, [agent('gemini', 'unknown')]), {}, [agent('gemini', 'unknown')], true],
    ['an agent that needs a login', find('cli-codex', {}, [codexNeedsLogin]), {}, [codexNeedsLogin], false],
    ['an agent no longer detected', find('cli-claude', {}, [claudeReady]), {}, [], false],
  ] as const)('%s', (_, record, keys, agents, ready) => {
    expect(isReady(record, keys, [...agents])).toBe(ready);
  });
});

describe('current engine', () => {
  it.each([
    ['nothing configured', settings(), {}, [], 'deepseek', false, UNCONFIGURED_LABEL],
    ['a DeepSeek key only', settings(), { deepseek: true }, [], 'deepseek', true, 'DeepSeek · deepseek-chat'],
    ['the first keyed service in table order', settings(), { openai: true, siliconflow: true }, [], 'siliconflow', true, '硅基流动 · deepseek-ai/DeepSeek-V3.2'],
    ['a ready agent before keyed services', settings(), { deepseek: true }, [claudeReady], 'cli-claude', true, 'Claude Code'],
    ['a keyed service before a logged-out agent', settings(), { deepseek: true }, [codexNeedsLogin], 'deepseek', true, 'DeepSeek · deepseek-chat'],
    ['a logged-out agent when nothing is ready', settings(), {}, [codexNeedsLogin], 'cli-codex', false, 'Codex'],
    ['an unknown agent before a logged-out one listed first', settings(), {}, [codexNeedsLogin, agent('gemini', 'unknown')], 'cli-gemini', true, 'Gemini CLI'],
    ['an auto-picked agent that logged out gives way to a key', settings({ activeProvider: 'cli-codex', autoPicked: 'cli-codex' }), { deepseek: true }, [codexNeedsLogin], 'deepseek', true, 'DeepSeek · deepseek-chat'],
    ['an auto-picked agent that logged out stays when nothing is ready', settings({ activeProvider: 'cli-codex', autoPicked: 'cli-codex' }), {}, [codexNeedsLogin], 'cli-codex', false, 'Codex'],
    ['the first ready agent', settings(), {}, [codexNeedsLogin, claudeReady], 'cli-claude', true, 'Claude Code'],
    ['an unknown agent counts as ready', settings(), {}, [agent('gemini', 'unknown')], 'cli-gemini', true, 'Gemini CLI'],
    ['local services are never a fallback', settings(), { ollama: true }, [], 'deepseek', false, UNCONFIGURED_LABEL],
    ['a chosen local service that is down', settings({ activeProvider: 'ollama', modelChosen: true }), { ollama: false }, [], 'ollama', false, 'Ollama · qwen3:8b'],
    ['a chosen local service that is up', settings({ activeProvider: 'ollama', modelChosen: true }), { ollama: true }, [], 'ollama', true, 'Ollama · qwen3:8b'],
    ['the chosen engine, even when not ready', settings({ activeProvider: 'openai' }), { deepseek: true }, [claudeReady], 'openai', false, 'OpenAI · gpt-4.1-mini'],
    ['the chosen engine with its saved model', settings({ activeProvider: 'cli-claude', providers: { 'cli-claude': { model: 'haiku' } } }), {}, [claudeReady], 'cli-claude', true, 'Claude Code · haiku'],
    ['a chosen agent that is gone falls through', settings({ activeProvider: 'cli-codex' }), { moonshot: true }, [], 'moonshot', true, 'Kimi（月之暗面） · kimi-k2-0905-preview'],
    ['a chosen id that is unknown falls through', settings({ activeProvider: 'nope' }), {}, [], 'deepseek', false, UNCONFIGURED_LABEL],
    ['a chosen local service', settings({ activeProvider: 'lmstudio' }), { lmstudio: true }, [], 'lmstudio', true, 'LM Studio'],
  ] as const)('%s', (_, s, keys, agents, id, ready, label) => {
    const e = currentEngine(s, keys, [...agents]);
    expect([e.record.id, e.ready, e.label]).toEqual([id, ready, label]);
    // Only an engine someone set up or picked is shown as the default.
    expect(defaultEngineId(e)).toBe(label === UNCONFIGURED_LABEL ? '' : id);
  });

  it('names the engine that took over from a chosen agent that is gone', () => {
    const chosen = settings({ activeProvider: 'cli-codex', modelChosen: true, providers: { 'cli-codex': { name: 'Codex' } } });
    expect(takeoverNotice(chosen, currentEngine(chosen, { deepseek: true }, []))).toBe('未检测到「Codex」，已改用 DeepSeek · deepseek-chat');
    expect(takeoverNotice(chosen, currentEngine(chosen, {}, [claudeReady]))).toBe('未检测到「Codex」，已改用 Claude Code');
    expect(takeoverNotice(chosen, currentEngine(chosen, {}, []))).toBe('未检测到「Codex」，请在设置中选择其他 AI 引擎');
    expect(takeoverNotice(settings({ activeProvider: 'cli-kimi' }), currentEngine(settings({ activeProvider: 'cli-kimi' }), {}, []))).toBe(
      '未检测到「cli-kimi」，请在设置中选择其他 AI 引擎',
    );
    const present = settings({ activeProvider: 'cli-claude', modelChosen: true });
    expect(takeoverNotice(present, currentEngine(present, {}, [claudeReady]))).toBeNull();
  });
});

describe('auto-pick', () => {
  it('makes the first ready agent the engine on a first start, with the whole table saved', () => {
    const s = { ...settings({ providers: { deepseek: { model: 'deepseek-reasoner' } } }), shortcut: 'Alt+P' };
    const picked = autoPick(s, { deepseek: false }, [codexNeedsLogin, claudeReady])!;
    expect(picked.shortcut).toBe('Alt+P');
    expect([picked.activeProvider, picked.autoPicked, picked.modelChosen, picked.activeModel]).toEqual(['cli-claude', 'cli-claude', undefined, undefined]);
    expect(Object.keys(picked.providers)).toEqual([...PRESETS.map((p) => p.id), 'cli-codex', 'cli-claude']);
    expect(picked.providers.deepseek).toMatchObject({ model: 'deepseek-reasoner', baseUrl: PRESETS[0].baseUrl });
    expect(currentEngine(picked, {}, [codexNeedsLogin, claudeReady]).label).toBe('Claude Code');
  });

  it.each([
    ['no agent is ready', settings(), {}, [codexNeedsLogin, agent('gemini', 'unknown')]],
    ['a key is stored anywhere', settings(), { xai: true }, [claudeReady]],
    ['the user chose before', settings({ modelChosen: true }), {}, [claudeReady]],
    ['an engine is active', settings({ activeProvider: 'deepseek' }), {}, [claudeReady]],
  ] as const)('does nothing when %s', (_, s, keys, agents) => {
    expect(autoPick(s, keys, [...agents])).toBeNull();
  });
});

describe('select engine', () => {
  it('saves the id, the model and the record with that model, keeping other saved records', () => {
    const s = settings({ autoPicked: 'cli-claude', providers: { openai: { model: 'gpt-4o' } } });
    const chosen = selectEngine(s, [claudeReady], 'deepseek', 'deepseek-reasoner')!;
    expect(chosen.settings).toMatchObject({ activeProvider: 'deepseek', activeModel: 'deepseek-reasoner', modelChosen: true, autoPicked: 'cli-claude' });
    expect(chosen.settings.providers.openai).toEqual({ model: 'gpt-4o' });
    expect(chosen.settings.providers.deepseek).toEqual({ ...PRESETS[0], model: 'deepseek-reasoner' });
    expect(selectedToast(chosen.record)).toBe('已切换 AI 引擎：DeepSeek · deepseek-reasoner');
  });

  it('uses the record model when none is given, an empty one for an agent, and ignores unknown ids', () => {
    expect(selectEngine(settings(), [], 'openai')!.settings.activeModel).toBe('gpt-4.1-mini');
    const agentChoice = selectEngine(settings(), [claudeReady], 'cli-claude')!;
    expect(agentChoice.settings.activeModel).toBe('');
    expect(selectedToast(agentChoice.record)).toBe('已切换 AI 引擎：Claude Code');
    expect(selectEngine(settings(), [], 'cli-claude')).toBeNull();
  });
});

describe('settings lists', () => {
  const table = mergedTable({}, []);
  const ids = (rs: { id: string }[]) => rs.map((r) => r.id);

  it('shows the featured services, then the rest by group', () => {
    const short = shortList(table, {}, 'deepseek', 'deepseek');
    expect(ids(short)).toEqual(['deepseek', 'doubao', 'siliconflow', 'openrouter']);
    const more = moreGroups(table, short);
    expect(more.map((g) => [g.name, g.records.length])).toEqual([['模型厂商', 10], ['聚合平台', 2], ['本机服务', 3]]);
    expect(more.reduce((n, g) => n + g.records.length, 0)).toBe(15);
    expect(more.flatMap((g) => ids(g.records))).not.toContain('custom');
  });

  it('adds the current, keyed and selected services in table order, at most five', () => {
    // The current and the selected service are never cut, nor a keyed one for a featured one.
    expect(ids(shortList(table, { xai: true }, 'ollama', 'deepseek'))).toEqual(['deepseek', 'doubao', 'siliconflow', 'xai', 'ollama']);
    const manyKeys = { doubao: true, siliconflow: true, openrouter: true, xai: true, anthropic: true };
    expect(ids(shortList(table, manyKeys, 'ollama', 'ollama'))).toEqual(['doubao', 'siliconflow', 'openrouter', 'anthropic', 'ollama']);
    expect(ids(shortList(table, {}, 'anthropic', 'ollama'))).toEqual(['deepseek', 'doubao', 'siliconflow', 'anthropic', 'ollama']);
    expect(ids(shortList(table, {}, 'custom', 'custom'))).toEqual(['deepseek', 'doubao', 'siliconflow', 'openrouter']);
  });

  it('makes model chips distinct and non-empty, at most 32', () => {
    expect(modelChips(['a', 'b'], ['b', ' ', 'c'], ' a ')).toEqual(['a', 'b', 'c']);
    expect(modelChips(['typed-first'], [], 'x-new')).toEqual(['typed-first', 'x-new']);
    expect(modelChips([], Array.from({ length: 40 }, (_, i) => `m${i}`), 'z')).toHaveLength(32);
  });
});
