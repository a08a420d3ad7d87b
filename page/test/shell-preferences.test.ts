// Update view transitions, release notes, byte sizes, shortcut recording and the proxy rule.
import { describe, expect, it } from 'vitest';
import { formatBytes } from '../src/shell/preferences/bytes';
import { acceleratorPress, isCustomised, MODIFIER_REQUIRED, studioPress, takeCombo } from '../src/shell/preferences/recording';
import { discardChoice } from '../src/shell/preferences/discard';
import { downloadPageOf, makerLinksOf } from '../src/shell/preferences/links';
import { proxyError, PROXY_FORMAT_ERROR } from '../src/shell/preferences/proxy';
import { codeSpans, parseReleaseNotes } from '../src/shell/preferences/release-notes';
import {
  barWidth, checkAnswered, checkFailed, checking, INITIAL_UPDATE_VIEW, installDone, installFailed, installing, pillOf, skipped,
  viewFromSnapshot, withProgress, type UpdateView,
} from '../src/shell/preferences/update-view';
import { acceleratorDisplay, comboDisplay, SHORTCUT_ACTIONS, effectiveKeys } from '../src/shell/frame/keys';

const offer = { enabled: true, available: true, currentVersion: '0.5.1', latestVersion: '0.6.0', notes: '- 新功能', date: '2026-12-01' };

describe('update view from host snapshots and progress events', () => {
  it.each([
    ['an unknown phase reads as idle', { phase: 'installing', enabled: true, currentVersion: '0.5.1' },
      { phase: 'idle', info: { enabled: true, available: false, currentVersion: '0.5.1' } }],
    ['a blank latest version is no offer', { phase: 'available', enabled: true, currentVersion: '0.5.1', latestVersion: '  ' },
      { phase: 'available', info: { enabled: true, available: false, currentVersion: '0.5.1' } }],
    ['an offer carries its facts', { phase: 'available', ...offer },
      { phase: 'available', info: offer }],
    ['downloading fills missing counts with 0', { phase: 'downloading', ...offer, percent: 40 },
      { phase: 'downloading', info: offer, progress: { phase: 'downloading', percent: 40, downloaded: 0, total: 0 } }],
    ['ready without a percent is 100 %', { phase: 'ready', ...offer, autoDownloaded: true },
      { phase: 'ready', info: offer, progress: { phase: 'ready', percent: 100, downloaded: 0, total: 0 }, autoDownloaded: true }],
    ['an error keeps its text', { phase: 'error', enabled: true, currentVersion: '0.5.1', error: '网络不通' },
      { phase: 'error', info: { enabled: true, available: false, currentVersion: '0.5.1' }, error: '网络不通' }],
    ['garbage reads as idle', 'nope', { phase: 'idle', info: { enabled: false, available: false, currentVersion: '' } }],
  ])('%s', (_name, snapshot, view) => {
    expect(viewFromSnapshot(snapshot)).toEqual(view);
  });

  it('moves the phase with progress events and keeps an earlier error unless the event has one', () => {
    const before: UpdateView = { phase: 'available', info: offer as never, error: 'old' };
    expect(withProgress(before, { phase: 'downloading', percent: 3, downloaded: 30, total: 1000 })).toEqual({
      ...before, phase: 'downloading', progress: { phase: 'downloading', percent: 3, downloaded: 30, total: 1000 },
    });
    expect(withProgress(before, { phase: 'ready', percent: 100, downloaded: 0, total: 0 }).phase).toBe('ready');
    const failed = withProgress(before, { phase: 'error', percent: 0, downloaded: 0, total: 0, error: '签名不符' });
    // A download that fails is a failed install, not a failed check.
    expect([failed.phase, failed.error, failed.failed]).toEqual(['error', '签名不符', 'install']);
    expect(withProgress(before, { phase: 'what' }).phase).toBe('downloading');
  });
});

describe('explicit check, install and skip', () => {
  const ready: UpdateView = viewFromSnapshot({ phase: 'ready', ...offer, percent: 100, downloaded: 5, total: 5 });

  it.each([
    ['updating disabled', { phase: 'latest' } as UpdateView, { enabled: false, available: false, currentVersion: '0.5.1' },
      'idle', '开发预览版未启用自动更新，正式签名安装包支持一键在线更新', 'info'],
    ['a new version', INITIAL_UPDATE_VIEW, offer, 'available', '发现新版本 v0.6.0，可在设置中立即更新', 'info'],
    ['the version already ready', ready, offer, 'ready', '发现新版本 v0.6.0，可在设置中立即更新', 'info'],
    ['a newer version than the ready one', ready, { ...offer, latestVersion: '0.7.0' }, 'available', '发现新版本 v0.7.0，可在设置中立即更新', 'info'],
    ['nothing newer', INITIAL_UPDATE_VIEW, { enabled: true, available: false, currentVersion: '0.5.1' }, 'latest', '当前已是最新版本 v0.5.1', 'success'],
  ])('check answered: %s', (_name, before, result, phase, text, tone) => {
    const step = checkAnswered(checking(before), result, before);
    expect(step.view.phase).toBe(phase);
    expect(step.notice).toEqual({ text, tone });
    expect(step.view.info).toEqual(expect.objectContaining({ enabled: result.enabled, currentVersion: '0.5.1' }));
    // Only a ready view keeps its bar.
    expect(step.view.progress).toEqual(phase === 'ready' ? ready.progress : undefined);
  });

  it('a failed check keeps the host message, or says the check failed', () => {
    const step = checkFailed(checking({ phase: 'latest' }), new Error('update check failed: HTTP 404'));
    expect(step.view).toMatchObject({ phase: 'error', error: 'update check failed: HTTP 404', failed: 'check' });
    expect(step.notice).toEqual({ text: '检查更新失败：update check failed: HTTP 404', tone: 'error' });
    expect(checkFailed(INITIAL_UPDATE_VIEW, new Error('')).notice.text).toBe('检查更新失败：检查更新失败');
  });

  it('a ready view that the host re-published while checking stays ready', () => {
    expect(checkAnswered(ready, offer, checking(INITIAL_UPDATE_VIEW)).view).toEqual(ready);
  });

  it('a check clears the error', () => {
    expect(checking({ phase: 'error', error: 'x', failed: 'install' })).toEqual({ phase: 'checking', error: undefined, failed: undefined });
    expect(installing({ phase: 'error', error: 'x', failed: 'check' })).toMatchObject({ phase: 'downloading', error: undefined, failed: undefined });
  });

  it('install goes through downloading to ready, or to an error with the message', () => {
    const start = installing(viewFromSnapshot({ phase: 'available', ...offer }));
    expect(start.progress).toEqual({ phase: 'downloading', percent: 0, downloaded: 0, total: 0 });
    const moved = withProgress(start, { phase: 'downloading', percent: 50, downloaded: 512, total: 1024 });
    const done = installDone(moved);
    expect(done.view.phase).toBe('ready');
    expect(done.view.progress).toEqual({ phase: 'ready', percent: 100, downloaded: 512, total: 1024 });
    expect(done.notice).toEqual({ text: '新版本下载并校验完成，点击重启即可生效', tone: 'success' });
    expect(installFailed(moved, new Error('签名校验失败'))).toEqual({
      view: { ...moved, phase: 'error', error: '签名校验失败', failed: 'install' },
      notice: { text: '安装更新失败：签名校验失败', tone: 'error' },
    });
    expect(installFailed(moved, {}).notice.text).toBe('安装更新失败：下载更新失败');
  });

  it('skipping the offered version idles the view, but a ready one stays ready', () => {
    const available = viewFromSnapshot({ phase: 'available', ...offer });
    expect(skipped(available, '0.6.0')).toEqual({ ...available, phase: 'idle', info: { ...available.info, available: false } });
    expect(skipped(available, '0.7.0')).toBe(available);
    expect(skipped(ready, '0.6.0')).toBe(ready);
  });
});

describe('update pill', () => {
  it('shows only an offer, a download or a ready update with a known version, until that face is dismissed', () => {
    const available = viewFromSnapshot({ phase: 'available', ...offer });
    expect(pillOf(available, '')).toEqual({ phase: 'available', latest: '0.6.0', key: 'available:0.6.0' });
    expect(pillOf(available, 'available:0.6.0')).toBeNull();
    // The same dismissal does not hide the ready face of that version.
    const nowReady = withProgress(available, { phase: 'ready', percent: 100 });
    expect(pillOf(nowReady, 'available:0.6.0')?.key).toBe('ready:0.6.0');
    expect(pillOf(viewFromSnapshot({ phase: 'downloading', enabled: true, currentVersion: '0.5.1' }), '')).toBeNull();
    for (const phase of ['idle', 'latest', 'error', 'checking'] as const) expect(pillOf({ ...available, phase }, '')).toBeNull();
  });

  it.each([[3, 4, 4], [3, 5, 5], [42, 4, 42], [130, 4, 100], [undefined, 5, 5]])('bar of %s %% with a least of %s is %s', (p, least, width) => {
    expect(barWidth(p, least)).toBe(width);
  });
});

describe('release notes', () => {
  it('skips the first version heading and reads headings, bullets with leads and paragraphs', () => {
    const notes = [
      '## [v0.6.0] - 2026-12-01',
      '',
      '### 新功能 ',
      '- **全局快捷键**：可以录制 `Ctrl+Shift+K` 了',
      '* **Bold**:no space',
      '- **冒号在粗体里：**不算',
      '- 普通条目',
      '## 0.5.9',
      '一段说明。\r',
      '#### 小标题',
      '-没有空格',
    ].join('\r\n');
    expect(parseReleaseNotes(notes)).toEqual([
      { kind: 'heading', text: '新功能' },
      { kind: 'bullet', lead: '全局快捷键', text: '可以录制 `Ctrl+Shift+K` 了' },
      { kind: 'bullet', lead: 'Bold', text: 'no space' },
      { kind: 'bullet', text: '**冒号在粗体里：**不算' },
      { kind: 'bullet', text: '普通条目' },
      { kind: 'heading', text: '0.5.9' },
      { kind: 'paragraph', text: '一段说明。' },
      { kind: 'paragraph', text: '#### 小标题' },
      { kind: 'paragraph', text: '-没有空格' },
    ]);
  });

  it.each([
    ['## v1.2 更新', []],
    ['## 1 不是版本\n- a', [{ kind: 'heading', text: '1 不是版本' }, { kind: 'bullet', text: 'a' }]],
    ['   \n\n', []],
  ])('%j', (notes, items) => {
    expect(parseReleaseNotes(notes)).toEqual(items);
  });

  it('splits code spans, leaving lone or empty backquotes as text', () => {
    expect(codeSpans('运行 `pavu` 或 `x`。')).toEqual([
      { text: '运行 ', code: false }, { text: 'pavu', code: true }, { text: ' 或 ', code: false }, { text: 'x', code: true }, { text: '。', code: false },
    ]);
    expect(codeSpans('a `` b')).toEqual([{ text: 'a `` b', code: false }]);
  });
});

describe('byte sizes', () => {
  it.each([
    [0, '0 B'], [-5, '0 B'], [Number.NaN, '0 B'], ['12', '0 B'], [Infinity, '0 B'],
    [1, '1 B'], [1023.4, '1023 B'], [1024, '1.0 KB'], [1536, '1.5 KB'], [99.94 * 1024, '99.9 KB'], [100 * 1024, '100 KB'],
    [1023 * 1024, '1023 KB'], [1024 * 1024, '1.0 MB'], [5.25 * 1024 * 1024, '5.3 MB'], [250.4 * 1024 * 1024, '250 MB'],
  ])('%s → %s', (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });
});

const press = (code: string, key: string, mods: Partial<{ meta: boolean; ctrl: boolean; alt: boolean; shift: boolean }> = {}) => ({
  code, key, metaKey: !!mods.meta, ctrlKey: !!mods.ctrl, altKey: !!mods.alt, shiftKey: !!mods.shift,
});

describe('recording the global shortcut', () => {
  it.each([
    [press('KeyK', 'K', { ctrl: true, shift: true }), false, 'CmdOrCtrl+Shift+K', '⇧⌘K'],
    [press('KeyP', 'p', { ctrl: true, alt: true }), false, 'CmdOrCtrl+Alt+P', '⌥⌘P'],
    [press('KeyP', 'π', { meta: true, alt: true }), true, 'CmdOrCtrl+Alt+P', '⌥⌘P'],
    [press('KeyJ', 'j', { meta: true, ctrl: true, alt: true, shift: true }), true, 'CmdOrCtrl+Control+Alt+Shift+J', '⌃⌥⇧⌘J'],
    [press('KeyJ', 'j', { ctrl: true }), true, 'Control+J', '⌃J'],
    [press('Space', ' ', { alt: true }), false, 'Alt+Space', '⌥Space'],
    [press('Digit1', '!', { ctrl: true, shift: true }), false, 'CmdOrCtrl+Shift+1', '⇧⌘1'],
  ])('%o (apple %s) → %s', (event, apple, accelerator, shown) => {
    expect(acceleratorPress(event, apple)).toEqual({ kind: 'accelerator', accelerator });
    expect(acceleratorDisplay(accelerator)).toBe(shown);
  });

  it('needs a command, Alt or Control modifier; waits on a lone modifier; Esc stops', () => {
    expect(acceleratorPress(press('KeyP', 'P', { shift: true }), false)).toEqual({ kind: 'needs-modifier' });
    expect(acceleratorPress(press('KeyP', 'p', { meta: true }), false)).toEqual({ kind: 'needs-modifier' }); // the Windows key
    expect(acceleratorPress(press('ShiftLeft', 'Shift', { shift: true }), false)).toEqual({ kind: 'wait' });
    expect(acceleratorPress(press('Escape', 'Escape', { ctrl: true }), false)).toEqual({ kind: 'stop' });
    expect(MODIFIER_REQUIRED).toBe('全局划词快捷键需要至少包含一个修饰键（如 ⌘ / ⌥ / ⌃）');
  });
});

describe('recording an in-studio shortcut', () => {
  const copy = SHORTCUT_ACTIONS.find((a) => a.id === 'copy')!;

  it('binds a free combo and unbinds on Backspace or Delete', () => {
    expect(studioPress(press('KeyJ', 'j', { ctrl: true }), 'random', {}, false)).toEqual({ kind: 'bound', overrides: { random: ['Mod+J'] } });
    for (const key of ['Backspace', 'Delete']) {
      expect(studioPress(press(key, key), 'lookbook', { copy: [] }, false)).toEqual({ kind: 'unbind', overrides: { copy: [], lookbook: [] } });
    }
    expect(studioPress(press('ControlLeft', 'Control', { ctrl: true }), 'random', {}, false)).toEqual({ kind: 'wait' });
    expect(studioPress(press('Escape', 'Escape'), 'random', {}, false)).toEqual({ kind: 'stop' });
  });

  it('refuses reserved combos', () => {
    const r = studioPress(press('KeyW', 'w', { meta: true }), 'random', {}, true);
    expect(r).toEqual({ kind: 'reserved', combo: 'Mod+W' });
    expect(comboDisplay('Mod+W', true)).toBe('⌘W');
  });

  it('names the action that holds a combo, and moves it on request', () => {
    const r = studioPress(press('KeyC', 'C', { ctrl: true, shift: true }), 'random', {}, false);
    expect(r).toEqual({ kind: 'occupied', combo: 'Mod+Shift+C', by: copy });
    const moved = takeCombo({}, 'random', copy, 'Mod+Shift+C');
    expect(moved).toEqual({ random: ['Mod+Shift+C'], copy: [] });
    expect(effectiveKeys(copy, moved)).toEqual([]);
    // An action re-recording its own combo simply keeps it.
    expect(studioPress(press('KeyC', 'C', { ctrl: true, shift: true }), 'copy', {}, false)).toEqual({ kind: 'bound', overrides: { copy: ['Mod+Shift+C'] } });
    // Only the taken combo leaves the other action.
    expect(takeCombo({ copy: ['Mod+Shift+C', 'Mod+P'] }, 'random', copy, 'Mod+Shift+C')).toEqual({ copy: ['Mod+P'], random: ['Mod+Shift+C'] });
  });

  it('counts an override as customised only when it differs from the defaults', () => {
    expect(isCustomised(copy, {})).toBe(false);
    expect(isCustomised(copy, { copy: ['Mod+Shift+C'] })).toBe(false);
    expect(isCustomised(copy, { copy: [] })).toBe(true);
    expect(isCustomised(copy, { copy: ['Mod+Shift+C', 'Mod+P'] })).toBe(true);
  });
});

describe('proxy field', () => {
  it.each(['', '   ', 'http://127.0.0.1:7890', ' socks5://proxy.lan:1080 ', 'HTTPS://Proxy-1.example.com:443', 'socks5h://[::1]:1080', 'socks4a://h:1', 'http://127.0.0.1', 'http://proxy.example.com:8080/',
    'http://user:pass@127.0.0.1:7890', 'http://user:••••@127.0.0.1:7890', 'socks5://me:p%40ss@[::1]:1080/', 'http://user@proxy.lan:8080'])(
    'accepts %j', (v) => expect(proxyError(v)).toBe(''),
  );

  it.each([
    ['127.0.0.1:7890', PROXY_FORMAT_ERROR],
    ['ftp://127.0.0.1:21', PROXY_FORMAT_ERROR],
    ['http://user:p@ss@127.0.0.1:7890', PROXY_FORMAT_ERROR],
    ['http://:secret@127.0.0.1:7890', PROXY_FORMAT_ERROR],
    ['http://us er:secret@127.0.0.1:7890', PROXY_FORMAT_ERROR],
    ['http://127.0.0.1:7890/path', PROXY_FORMAT_ERROR],
    ['http://exa mple:80', PROXY_FORMAT_ERROR],
    ['http://-bad:80', PROXY_FORMAT_ERROR],
    ['http://127.0.0.1:0', '代理端口应在 1–65535 之间'],
    ['http://127.0.0.1:65536', '代理端口应在 1–65535 之间'],
  ])('refuses %j', (v, message) => expect(proxyError(v)).toBe(message));
});

describe('about links from the build', () => {
  it('offers only labelled web addresses, and nothing when the build names none', () => {
    expect(downloadPageOf({})).toBe('');
    expect(downloadPageOf({ downloadPage: 'javascript:alert(1)' })).toBe('');
    expect(downloadPageOf({ downloadPage: ' https://pavu.example/dl ' })).toBe('https://pavu.example/dl');
    expect(makerLinksOf({})).toEqual([]);
    expect(makerLinksOf({ makerLinks: 'https://a.example' })).toEqual([]);
    expect(makerLinksOf({
      makerLinks: [
        { label: '主页', url: 'https://a.example' }, { label: ' ', url: 'https://b.example' }, { label: '信', url: 'mailto:a@b.c' }, null,
        { label: '反馈', url: 'http://c.example/issues' },
      ],
    })).toEqual([{ label: '主页', url: 'https://a.example' }, { label: '反馈', url: 'http://c.example/issues' }]);
  });
});

describe('discard delay choice', () => {
  it.each([
    [undefined, '5'], [5, '5'], [0, '0'], [1, '1'], [3, '5'], [14.6, '15'], [60, '60'], [240, '60'], [-1, '5'], ['15', '5'], [NaN, '5'],
  ])('%s minutes shows %s', (stored, shown) => {
    expect(discardChoice(stored)).toBe(shown);
  });
});
