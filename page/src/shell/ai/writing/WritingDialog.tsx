// The AI writing dialog: engine switcher, the four modes, the input form, and the
// generated cards or caption.
import * as Dialog from '@radix-ui/react-dialog';
import { PlugZap, X } from 'lucide-react';
import type { KeyboardEvent } from 'react';
import { MODES, type WritingMode } from '../../../ai/writing/modes';
import { isTypingTarget } from '../../frame/keyboard';
import { keepOpenForToast } from '../../frame/toast';
import { keptScroll } from '../../storage/session-keeper';
import { useStudio } from '../../studio';
import { CardFooter } from '../cards/CardFooter';
import { CardList } from '../cards/CardList';
import { StreamingCards } from '../cards/StreamingCards';
import { EngineSwitcher } from '../EngineSwitcher';
import { ErrorText } from '../ErrorText';
import { CaptionBox } from './CaptionBox';
import { InputForm } from './InputForm';
import { useWriting } from './use-writing';
import './writing.css';

const EMPTY_LINES: Record<WritingMode, string> = {
  writeXhs: '输入主题或点上方灵感胶囊，一键生成小红书多图卡片',
  splitXhs: '粘贴长文章节，自动拆分为节奏舒适的多张海报',
  polish: '保留事实前提下，梳理断行结构并智能标记金句高亮',
  xhsCaption: '根据当前卡片内容，生成高互动标题、正文与话题标签',
};

export function WritingDialog() {
  const s = useStudio();
  const w = useWriting();
  const { list, mode } = w;
  const results = list.all[mode];
  // While an answer arrives it takes the place of the results, which come back on a cancel.
  const streamText = w.stream?.mode === mode ? w.stream.text : '';
  const streaming = streamText.trim() !== '';
  const showCards = results.cards.length > 0 && !streaming;
  const showCaption = mode === 'xhsCaption' && results.caption !== '' && !streaming;

  const onKeyDown = (e: KeyboardEvent) => {
    const command = e.metaKey || e.ctrlKey;
    if (!command || e.code !== 'KeyZ' || e.shiftKey || e.altKey || isTypingTarget(e.target)) return;
    if (mode !== 'xhsCaption' && list.view === 'cards' && results.history.length > 0) {
      e.preventDefault();
      list.undo(mode);
    }
  };

  return (
    <Dialog.Root open={s.aiDialog.open} onOpenChange={(open) => !open && w.close()}>
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-overlay" />
        <Dialog.Content
          className="aw-dialog"
          aria-label="Pavu AI 创作工作台"
          aria-labelledby={undefined}
          aria-describedby={undefined}
          data-testid="ai-writing"
          onKeyDown={onKeyDown}
          onInteractOutside={keepOpenForToast}
          onOpenAutoFocus={(e) => {
            const input = document.getElementById('aw-input');
            if (input) {
              e.preventDefault();
              input.focus();
            }
          }}
          onEscapeKeyDown={(e) => {
            if (e.isComposing) e.preventDefault();
            else if (list.panelId) {
              e.preventDefault();
              list.setPanelId(null);
            } else if (list.editingId) {
              e.preventDefault();
              list.closeEditor();
            }
          }}
        >
          <div className="aw-head" data-toast-clear>
            <div className="aw-head-text">
              <Dialog.Title className="dialog-title">AI 创作与小红书拆多图</Dialog.Title>
              <p className="aw-note">支持自定义生成张数，生成后点击任意卡片即可直接编辑、排序或局部改写</p>
            </div>
            <EngineSwitcher />
            <Dialog.Close asChild>
              <button className="icon-btn" aria-label="关闭 AI 工作台" title="关闭窗口  Esc">
                <X size={16} />
              </button>
            </Dialog.Close>
          </div>
          <div className="aw-tabs" role="tablist" aria-label="创作模式">
            {MODES.map((m) => {
              const count = list.all[m.id].cards.length;
              return (
                <button key={m.id} role="tab" aria-selected={m.id === mode} className={m.id === mode ? 'aw-tab on' : 'aw-tab'} onClick={() => m.id !== mode && w.switchMode(m.id)}>
                  {m.label}
                  {m.id !== mode && count > 0 && <span className="aw-tab-count">{count}</span>}
                </button>
              );
            })}
          </div>
          <div className="aw-body" ref={keptScroll('ai-writing')}>
            {!w.engine.ready && (
              <div className="aw-banner">
                <PlugZap size={16} />
                <div className="aw-banner-text">
                  <strong>尚未连接可用的大模型或本机 AI CLI</strong>
                  <span>可免 Key 直连已登录的 Claude Code / Codex / Antigravity CLI，或填 DeepSeek / 豆包 API Key。</span>
                </div>
                <button className="btn btn-primary sm" onClick={w.openSettings}>去配置 AI 模型</button>
              </div>
            )}
            <InputForm w={w} />
            {w.error && (
              <div className="aw-error" role="alert">
                <ErrorText message={w.error} />
                {w.error.includes('「重新检测」') && (
                  <button className="btn btn-soft sm aw-recheck" disabled={s.detecting} onClick={() => void s.refreshAgents()}>
                    重新检测
                  </button>
                )}
              </div>
            )}
            {streaming && <StreamingCards text={streamText} caption={mode === 'xhsCaption'} />}
            {showCards && <CardList list={list} mode={mode} engineReady={w.engine.ready} apple={s.apple} onRewrite={(...a) => void w.rewriteCard(...a)} />}
            {showCaption && <CaptionBox caption={results.caption} onChange={(text) => list.setCaption(mode, text)} />}
            {!showCards && !showCaption && w.runningMode !== mode && (
              <div className="aw-empty">
                <p>{EMPTY_LINES[mode]}</p>
                <p className="muted">生成后可在下方直接点击修改单张卡片、调整顺序或一键导入画布</p>
              </div>
            )}
          </div>
          {results.cards.length > 0 && <CardFooter w={w} />}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
