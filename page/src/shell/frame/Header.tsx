import * as Popover from '@radix-ui/react-popover';
import { ChevronDown, Copy, Dices, Download, Ellipsis, Images, Loader2, Minus, Redo2, Settings, Sparkles, Undo2, FolderDown } from 'lucide-react';
import logo from '../../assets/logo.svg?inline';
import { DEFAULT_SHORTCUT } from '../host/bridge';
import { deckProgressLabel, useDeckProgress, type Exports } from '../export/exports';
import { acceleratorDisplay, comboDisplay, effectiveKeys, SHORTCUT_ACTIONS, type ShortcutActionId } from './keys';
import { UpdatePill } from '../preferences/UpdatePill';
import { hasUpdate } from '../preferences/update-view';
import type { Preview } from '../preview/preview';
import { useStudio } from '../studio';

export function Header({ exports, preview, runAction }: { exports: Exports; preview: Preview; runAction: (id: ShortcutActionId) => void }) {
  const s = useStudio();
  const key = (id: ShortcutActionId) => {
    const action = SHORTCUT_ACTIONS.find((a) => a.id === id)!;
    const first = effectiveKeys(action, s.overrides)[0];
    return first ? comboDisplay(first, s.apple) : '';
  };
  const tip = (text: string, id?: ShortcutActionId) => {
    const k = id ? key(id) : '';
    return k ? `${text}  ${k}` : text;
  };
  const undoKey = s.apple ? '⌘Z' : 'Ctrl+Z';
  const redoKey = s.apple ? '⇧⌘Z' : 'Ctrl+Shift+Z';
  const hideKey = s.apple ? '⌘W' : 'Ctrl+W';
  const hideLabel = s.apple && s.settings.dockMode === 'always' ? '隐藏窗口' : '隐藏到菜单栏';
  const updateDot = hasUpdate(s.updateView);
  const format = s.prefs.typography.exportFormat.toUpperCase();
  const shortcut = s.browserMode ? '' : s.status?.shortcut || '';

  return (
    <header className="header" style={{ ['--app-region' as string]: 'drag' }}>
      <div className="brand">
        <img src={logo} alt="" width={26} height={26} />
        <span className="brand-name">Pavu</span>
        <span className="brand-version" data-testid="version">v{s.appInfo.version}</span>
      </div>
      <div className="header-group" style={{ ['--app-region' as string]: 'no-drag' }}>
        {shortcut && (
          <button className="shortcut-chip" title="点击修改全局划词快捷键" onClick={() => s.openPrefs('shortcuts')}>
            <span>划词</span>
            <kbd>{acceleratorDisplay(shortcut || DEFAULT_SHORTCUT)}</kbd>
          </button>
        )}
      </div>
      <div className="header-look" aria-hidden>
        {s.theme.name} · {s.ratio.name}
      </div>
      <div className="header-spacer" />
      <div className="header-group" style={{ ['--app-region' as string]: 'no-drag' }}>
        <button className="icon-btn" title={`撤销  ${undoKey}`} aria-label="撤销样式更改" disabled={!s.style.undo.length} onClick={s.undo}>
          <Undo2 size={17} />
        </button>
        <button className="icon-btn" title={`重做  ${redoKey}`} aria-label="重做样式更改" disabled={!s.style.redo.length} onClick={s.redo}>
          <Redo2 size={17} />
        </button>
        <span className="header-sep" />
        <button className="btn btn-ghost" title={tip('AI 创作与小红书拆多图', 'aiStudio')} onClick={() => runAction('aiStudio')}>
          <Sparkles size={16} />
          <span className="wide-only">AI 创作</span>
        </button>
        <button className="btn btn-ghost" title={tip('灵感画廊', 'lookbook')} onClick={() => runAction('lookbook')}>
          <Images size={16} />
          <span className="wide-only">灵感画廊</span>
        </button>
        <button className="icon-btn" title={tip('随机灵感', 'random')} aria-label="随机灵感" onClick={() => runAction('random')}>
          <Dices size={17} />
        </button>
        <UpdatePill />
        <MoreMenu runAction={runAction} updateDot={updateDot} />
        <button className="icon-btn dot-host" title={tip('偏好设置', 'settings')} aria-label="偏好设置" onClick={() => s.openPrefs('ai')}>
          <Settings size={17} />
          {updateDot && <span className="dot" />}
        </button>
        <span className="header-sep" />
        <button className="btn btn-soft" title={tip('复制图片', 'copy')} disabled={!preview.exportReady} onClick={() => void exports.copyCurrent()}>
          <Copy size={15} />
          复制
        </button>
        {s.deck.length > 1 && (
          <button
            className="btn btn-soft"
            title={tip(s.browserMode ? '下载全部组图（ZIP 压缩包）' : '导出全部组图到文件夹', 'downloadZip')}
            disabled={!preview.exportReady || exports.exportingAll}
            onClick={() => void exports.saveAll()}
          >
            {exports.deckKind === 'folder' ? <Loader2 size={15} className="spin" /> : <FolderDown size={15} />}
            {exports.deckKind === 'folder' ? <DeckProgressText exports={exports} /> : `全部 ${s.deck.length} 张`}
          </button>
        )}
        <ExportMenu exports={exports} disabled={!preview.exportReady} />
        <CancelDeck exports={exports} />
        <button
          className="btn btn-primary"
          title={tip('保存当前海报', 'download')}
          disabled={!preview.exportReady || exports.exportingOne}
          onClick={() => void exports.saveCurrent()}
        >
          {exports.exportingOne ? <Loader2 size={15} className="spin" /> : <Download size={15} />}
          {exports.exportingOne ? '导出中…' : `下载 ${format}`}
        </button>
        {!s.browserMode && (
          <button className="icon-btn" title={`${hideLabel}  ${hideKey}`} aria-label={hideLabel} onClick={() => void s.hideWindow()}>
            <Minus size={17} />
          </button>
        )}
      </div>
    </header>
  );
}

// The deck export's progress changes twice a card: these watch it, and draw only themselves again.
function DeckProgressText({ exports }: { exports: Exports }) {
  return <>{deckProgressLabel(useDeckProgress(exports))}</>;
}

function CancelDeck({ exports }: { exports: Exports }) {
  const progress = useDeckProgress(exports);
  if (!exports.exportingAll || !progress || progress.encoded >= progress.total) return null;
  return (
    <button className="btn btn-ghost sm" aria-label={exports.deckKind === 'pdf' ? '取消导出 PDF' : '取消导出组图'} onClick={exports.cancelAll}>
      取消
    </button>
  );
}

/** Further ways to export the deck; it shows the PDF's progress while one is made. */
function ExportMenu({ exports, disabled }: { exports: Exports; disabled: boolean }) {
  const s = useStudio();
  if (exports.deckKind === 'pdf') {
    return (
      <span className="btn btn-soft" role="status">
        <Loader2 size={15} className="spin" />
        PDF <DeckProgressText exports={exports} />
      </span>
    );
  }
  return (
    <Popover.Root>
      <Popover.Trigger asChild>
        <button className="icon-btn" title="更多导出方式" aria-label="更多导出方式" disabled={disabled || exports.exportingAll}>
          <ChevronDown size={17} />
        </button>
      </Popover.Trigger>
      <Popover.Portal>
        <Popover.Content className="menu" align="end" sideOffset={8}>
          <Popover.Close asChild>
            <button
              className="menu-item"
              title={s.deck.length > 1 ? `全部 ${s.deck.length} 张合成一个 PDF，每页一张` : '当前海报存为 PDF'}
              onClick={() => void exports.savePdf()}
            >
              下载 PDF
            </button>
          </Popover.Close>
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );
}

function MoreMenu({ runAction, updateDot }: { runAction: (id: ShortcutActionId) => void; updateDot: boolean }) {
  const s = useStudio();
  return (
    <Popover.Root>
      <Popover.Trigger asChild>
        <button className="icon-btn dot-host" title="更多" aria-label="更多">
          <Ellipsis size={17} />
        </button>
      </Popover.Trigger>
      <Popover.Portal>
        <Popover.Content className="menu" align="end" sideOffset={8}>
          <Popover.Close asChild>
            <button className="menu-item" onClick={() => runAction('random')}>随机灵感</button>
          </Popover.Close>
          <Popover.Close asChild>
            <button className="menu-item" onClick={() => s.openPrefs('shortcuts')}>自定义快捷键…</button>
          </Popover.Close>
          <Popover.Close asChild>
            <button className="menu-item dot-host" onClick={() => s.checkForUpdate()}>
              检查在线更新
              {updateDot && <span className="dot dot-inline" />}
            </button>
          </Popover.Close>
          <Popover.Close asChild>
            <button className="menu-item" onClick={() => s.openPrefs('about')}>关于 Pavu</button>
          </Popover.Close>
          <div className="menu-sep" />
          <div className="cheat">
            <div className="cheat-title">快捷键</div>
            {SHORTCUT_ACTIONS.slice(0, 7).map((a) => {
              const keys = effectiveKeys(a, s.overrides);
              return (
                <div className="cheat-row" key={a.id}>
                  <span>{a.label}</span>
                  <kbd>{keys.length ? comboDisplay(keys[0], s.apple) : '未设置'}</kbd>
                </div>
              );
            })}
            <div className="cheat-row">
              <span>撤销 / 重做</span>
              <kbd>⌘Z · ⇧⌘Z</kbd>
            </div>
            {!s.browserMode && (
              <div className="cheat-row">
                <span>隐藏到菜单栏</span>
                <kbd>⌘W</kbd>
              </div>
            )}
            <div className="cheat-note">双击画布也可复制</div>
          </div>
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );
}
