import { describe, expect, it } from 'vitest';
import type { Settings } from '../src/shell/host/host-types';
import { rebaseSettings } from '../src/shell/host/settings-rebase';

const base: Settings = { shortcut: 'Alt+CmdOrCtrl+P', dockMode: 'auto', providers: {} };

describe('a change made on unread settings, put on the stored record', () => {
  const stored: Settings = {
    ...base,
    exportDir: '/data/卡片',
    proxy: 'http://127.0.0.1:7890',
    activeProvider: 'deepseek',
    providers: { deepseek: { id: 'deepseek', model: 'deepseek-chat' }, mine: { id: 'mine', baseUrl: 'http://10.0.0.2/v1' } },
  };

  it.each<[string, Settings, Settings, Partial<Settings>]>([
    ['keeps every stored field the user did not touch', base, { ...base, autoSaveToDefault: true },
      { ...stored, autoSaveToDefault: true }],
    ['takes a field the user changed over the stored one', { ...base, exportDir: '/home/u/Downloads' }, { ...base, exportDir: '/mnt/out' },
      { ...stored, exportDir: '/mnt/out' }],
    ['drops a field the user removed', { ...base, proxy: 'http://127.0.0.1:7890' }, base,
      { ...stored, proxy: undefined }],
    ['changes, adds and removes provider records one by one',
      { ...base, providers: { deepseek: { id: 'deepseek', model: 'deepseek-chat' }, mine: { id: 'mine', baseUrl: 'http://10.0.0.2/v1' } } },
      { ...base, providers: { deepseek: { id: 'deepseek', model: 'deepseek-reasoner' }, kimi: { id: 'kimi' } } },
      { ...stored, providers: { deepseek: { id: 'deepseek', model: 'deepseek-reasoner' }, kimi: { id: 'kimi' } } }],
    ['keeps stored providers the user never saw', base, { ...base, providers: { kimi: { id: 'kimi' } } },
      { ...stored, providers: { ...stored.providers, kimi: { id: 'kimi' } } }],
  ])('%s', (_name, shown, next, expected) => {
    const out = rebaseSettings(stored, shown, next);
    expect(out).toEqual(JSON.parse(JSON.stringify(expected)));
    expect(stored.providers).toHaveProperty('mine'); // the stored record itself is not changed
  });
});
