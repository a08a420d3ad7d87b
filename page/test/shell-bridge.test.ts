// The page's bridge: what each operation answers when the host is missing, fails or answers junk.
import { afterEach, describe, expect, it } from 'vitest';
import {
  bridge, fallbackAppInfo, fallbackSettings, fallbackUpdateStatus, type PavuRuntime,
} from '../src/shell/host/bridge';
import type { Settings } from '../src/shell/host/host-types';

const holder = globalThis as { pavuRuntime?: PavuRuntime };
const runtimeAnswering = (answer: () => Promise<unknown>): PavuRuntime => ({ call: answer, on: () => () => {} });

const hosts: Array<[string, PavuRuntime | undefined]> = [
  ['no host', undefined],
  ['a failing host', runtimeAnswering(() => Promise.reject(new Error('宿主出错')))],
  ['a host answering a text', runtimeAnswering(() => Promise.resolve('junk'))],
  ['a host answering null', runtimeAnswering(() => Promise.resolve(null))],
];

const sent: Settings = { ...fallbackSettings(), shortcut: 'CmdOrCtrl+Shift+K', exportDir: '/home/u/海报' };

afterEach(() => {
  delete holder.pavuRuntime;
});

describe.each(hosts)('with %s', (_name, runtime) => {
  it.each<[string, () => Promise<unknown>, unknown]>([
    ['appInfo', () => bridge.appInfo(), fallbackAppInfo()],
    ['getSettings answers that it could not read', () => bridge.getSettings(), null],
    ['getUpdateStatus', () => bridge.getUpdateStatus(), fallbackUpdateStatus()],
    ['detectAgents', () => bridge.detectAgents(), []],
    ['hasAPIKeys', () => bridge.hasAPIKeys(['deepseek']), {}],
    ['saveSettings keeps the record it sent', () => bridge.saveSettings(sent), sent],
    ['status', () => bridge.status(), null],
    ['take', () => bridge.take(), null],
  ])('%s falls back', async (_op, run, expected) => {
    holder.pavuRuntime = runtime;
    await expect(run()).resolves.toEqual(expected);
  });

  it('hides and relaunches without failing', async () => {
    holder.pavuRuntime = runtime;
    await expect(bridge.hideWindow().then(() => 'done')).resolves.toBe('done');
    await expect(bridge.relaunchApp().then(() => 'done')).resolves.toBe('done');
  });
});

describe('with a host answering a list where a record belongs', () => {
  it.each<[string, () => Promise<unknown>, unknown]>([
    ['appInfo', () => bridge.appInfo(), fallbackAppInfo()],
    ['getSettings answers that it could not read', () => bridge.getSettings(), null],
    ['getUpdateStatus', () => bridge.getUpdateStatus(), fallbackUpdateStatus()],
    ['hasAPIKeys', () => bridge.hasAPIKeys(['deepseek']), {}],
    ['saveSettings', () => bridge.saveSettings(sent), sent],
    ['status', () => bridge.status(), null],
    ['take', () => bridge.take(), null],
  ])('%s falls back', async (_op, run, expected) => {
    holder.pavuRuntime = runtimeAnswering(() => Promise.resolve([1, 2]));
    await expect(run()).resolves.toEqual(expected);
  });
});

describe('with a working host', () => {
  it('passes the answers through, filling missing settings from the defaults', async () => {
    holder.pavuRuntime = runtimeAnswering(() => Promise.resolve({ exportDir: '/tmp/x', shortcut: 'Alt+K' }));
    await expect(bridge.getSettings()).resolves.toEqual({ ...fallbackSettings(), exportDir: '/tmp/x', shortcut: 'Alt+K' });
    await expect(bridge.saveSettings(sent)).resolves.toEqual({ exportDir: '/tmp/x', shortcut: 'Alt+K' });
  });

  it('reports an operation without a fallback as failed', async () => {
    holder.pavuRuntime = runtimeAnswering(() => Promise.reject(new Error('快捷键不能为空')));
    await expect(bridge.setShortcut('')).rejects.toThrow('快捷键不能为空');
    await expect(bridge.saveImage('a.png', new Uint8Array([1]))).rejects.toThrow('快捷键不能为空');
  });
});
