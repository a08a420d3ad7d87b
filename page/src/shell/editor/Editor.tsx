import * as Popover from '@radix-ui/react-popover';
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import {
  Bold, ClipboardPaste, Code, Eraser, Heading, Highlighter, History, Languages, Lightbulb, List, MousePointerClick, Quote,
  SeparatorHorizontal, Sparkles, Trash2, WandSparkles,
} from 'lucide-react';
import { sentenceList } from '../../engine/sentences';
import { insertSeparator, insertTip, NO_SELECTION_MESSAGES, toggleLinePrefix, wrapSelection, type Edit } from './formatting';
import { useStudio } from '../studio';
import { toast } from '../frame/toast';
import { diffSpan, TextHistory, type TextState } from './text-history';
import { cardAtCaret } from './caret-card';
import { claimSession, keepSessionPart, sessionChanged } from '../storage/session-keeper';

const PLACEHOLDER = '直接输入或粘贴任意文字，支持 # 标题、**加粗**、==高亮==、> 引用、- 列表、=== 多图分页…';

export function Editor() {
  const s = useStudio();
  const area = useRef<HTMLTextAreaElement>(null);
  const [more, setMore] = useState(false);
  const [chips, setChips] = useState(false);
  const [expanded, setExpanded] = useState(false);
  const text = s.input.text;

  const history = useRef<TextHistory | null>(null);
  history.current ??= new TextHistory(text);
  const composing = useRef(false);
  // The text before a tool ran, until its change arrives.
  const pendingTool = useRef<string | null>(null);
  // Where the caret is, bumped on every move: the preview shows the card that holds it.
  const [caret, setCaret] = useState(0);

  const select = (start: number, end: number) => {
    requestAnimationFrame(() => {
      const el = area.current;
      if (!el) return;
      el.focus();
      el.setSelectionRange(start, end);
      setCaret(el.selectionStart);
    });
  };
  const applyEdit = (edit: Edit) => {
    pendingTool.current = null;
    history.current!.change(edit.text, 'step', Date.now());
    s.setText(edit.text);
    select(edit.selectionStart, edit.selectionEnd);
  };
  // A tool that rewrites the text elsewhere (sentence chips, smart highlight, polish): the editor
  // takes the focus with the changed part selected, so Ctrl+Z there takes it back.
  const runTool = (run: () => void) => {
    const before = s.input.text;
    run();
    pendingTool.current = before;
  };
  useEffect(() => {
    // Changes from outside the editor (tools, cards, AI, captures) are steps of their own.
    history.current!.change(text, 'step', Date.now());
    const before = pendingTool.current;
    pendingTool.current = null;
    if (before !== null && before !== text) {
      const span = diffSpan(before, text);
      select(span.start, span.start + span.inserted.length);
    }
  }, [text]);
  // The session's steps, caret and scroll come back once, after the start installed its text.
  useEffect(() => {
    if (!s.ready) return;
    const session = claimSession('editor');
    const el = area.current;
    if (session.text !== null && session.text === s.latest.current.input.text) {
      history.current!.load(session.textUndo, session.textRedo);
      if (el && session.selection) {
        el.setSelectionRange(session.selection.start, session.selection.end);
        if (session.dialog.kind === 'none') el.focus({ preventScroll: true });
      }
    } else {
      // The text moved on since (a newer draft, or changes before the editor was shown): the
      // session's text is one step back.
      history.current!.load(session.text === null ? session.textUndo : [...session.textUndo, session.text], []);
    }
    if (el) el.scrollTop = session.editorScroll;
    return keepSessionPart('editor', () => {
      const a = area.current;
      const { undo, redo } = history.current!.steps();
      return {
        textUndo: undo, textRedo: redo, editorScroll: a?.scrollTop ?? 0,
        selection: a ? { start: a.selectionStart, end: a.selectionEnd } : null,
      };
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [s.ready]);
  const restore = (state: TextState | null) => {
    if (!state) return;
    s.setText(state.text);
    select(state.selectionStart, state.selectionEnd);
  };
  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (!(e.ctrlKey || e.metaKey) || e.altKey || e.nativeEvent.isComposing) return;
    const redo = (e.code === 'KeyZ' && e.shiftKey) || (e.code === 'KeyY' && !e.shiftKey && !s.apple);
    if (!redo && !(e.code === 'KeyZ' && !e.shiftKey)) return;
    e.preventDefault();
    restore(redo ? history.current!.redo() : history.current!.undo());
  };
  useEffect(() => {
    const el = area.current;
    if (!el) return;
    // Undo from the context menu arrives as an input of its own kind.
    const onBeforeInput = (e: InputEvent) => {
      if (e.inputType !== 'historyUndo' && e.inputType !== 'historyRedo') return;
      e.preventDefault();
      const h = history.current!;
      restoreRef.current(e.inputType === 'historyUndo' ? h.undo() : h.redo());
    };
    el.addEventListener('beforeinput', onBeforeInput);
    return () => el.removeEventListener('beforeinput', onBeforeInput);
  }, []);
  const restoreRef = useRef(restore);
  restoreRef.current = restore;
  useEffect(() => {
    if (document.activeElement !== area.current) return;
    s.selectCard(cardAtCaret(s.input.text, caret, s.deck));
    // The deck follows the text: a new deck or a caret move picks the card again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [caret, s.deck]);
  const selection = () => {
    const el = area.current;
    return el ? { start: el.selectionStart, end: el.selectionEnd } : { start: text.length, end: text.length };
  };
  const wrap = (mark: string) => {
    const { start, end } = selection();
    const edit = wrapSelection(text, start, end, mark, false);
    if (!edit) {
      toast.show(NO_SELECTION_MESSAGES[mark], 'info');
      return;
    }
    applyEdit(edit);
  };
  const prefix = (p: string) => applyEdit(toggleLinePrefix(text, selection().start, p));
  const insert = (make: (t: string, caret: number) => string) => {
    const next = make(text, selection().start);
    applyEdit({ text: next, selectionStart: next.length, selectionEnd: next.length });
  };

  const paste = async () => {
    try {
      const clip = await navigator.clipboard.readText();
      if (!clip.trim()) {
        toast.show('剪贴板里还没有文字', 'info');
        return;
      }
      s.setText(clip.trim());
      toast.show('已粘贴剪贴板文字并重新排版', 'info');
    } catch {
      toast.show('请直接在输入框按 Cmd/Ctrl + V 粘贴', 'info');
      area.current?.focus();
    }
  };

  const sentences = chips ? sentenceList(text) : [];
  const historyCount = s.history.length;

  return (
    <div className="editor">
      <div className="section-head">
        <h3>直接输入 / Markdown 排版</h3>
        <div className="head-actions">
          <button className="btn btn-ghost sm" onClick={() => runTool(s.polish)}>
            <WandSparkles size={14} />
            润色
          </button>
          <button className="btn btn-ghost sm" onClick={() => void paste()}>
            <ClipboardPaste size={14} />
            粘贴
          </button>
          <button
            className="btn btn-ghost sm"
            onClick={() => {
              s.setText('');
              area.current?.focus();
            }}
          >
            <Eraser size={14} />
            清空
          </button>
        </div>
      </div>
      <div className="ai-bar">
        <button className="pill" onClick={() => s.openAI('writeXhs')}>
          <Sparkles size={13} />
          AI 写多图
        </button>
        <button className="pill" onClick={() => s.openAI('splitXhs')}>拆小红书多图</button>
        <button className="pill" onClick={() => s.openAI('xhsCaption')}>配文标签</button>
        <DraftList>
          <button className="pill">
            <History size={13} />
            草稿{historyCount > 0 ? `(${historyCount})` : ''}
          </button>
        </DraftList>
      </div>
      <div className="format-bar" role="toolbar" aria-label="格式">
        <button className="fmt" onClick={() => prefix('# ')}><Heading size={14} />标题</button>
        <button className="fmt" onClick={() => wrap('**')}><Bold size={14} />加粗</button>
        <button className="fmt" onClick={() => wrap('==')}><Highlighter size={14} />高亮</button>
        <button className="fmt" onClick={() => prefix('> ')}><Quote size={14} />引用</button>
        <button className="fmt" onClick={() => prefix('- ')}><List size={14} />列表</button>
        <button className="fmt" onClick={() => insert(insertSeparator)}><SeparatorHorizontal size={14} />插入分页 (===)</button>
        <button className={more ? 'fmt on' : 'fmt'} aria-expanded={more} onClick={() => setMore((m) => !m)}>更多</button>
      </div>
      {more && (
        <div className="format-bar second">
          <button className={chips ? 'fmt on' : 'fmt'} aria-pressed={chips} onClick={() => setChips((c) => !c)}>
            <MousePointerClick size={14} />点句划重点
          </button>
          <button className="fmt" onClick={() => prefix(':: ')}><Languages size={14} />双语原文 (::)</button>
          <button className="fmt" onClick={() => wrap('`')}><Code size={14} />行内代码</button>
          <button className="fmt" onClick={() => insert(insertTip)}><Lightbulb size={14} />提示卡片</button>
        </div>
      )}
      {chips && sentences.length > 0 && (
        <div className="chips-box">
          <div className="chips-head">
            <span>点击句子切换 ==高亮==</span>
            <button className="link" onClick={() => runTool(s.runSmartHighlight)}>智能选一句</button>
          </div>
          <div className="chips">
            {sentences.map((sp) => (
              <button key={sp.id} className={sp.highlighted ? 'sentence on' : 'sentence'} aria-pressed={sp.highlighted} onClick={() => runTool(() => s.toggleSentence(sp.id))}>
                {sp.text}
              </button>
            ))}
          </div>
        </div>
      )}
      <textarea
        ref={area}
        className="textarea editor-area"
        rows={expanded ? 16 : 9}
        style={{ minHeight: expanded ? 340 : 180 }}
        placeholder={PLACEHOLDER}
        value={text}
        spellCheck={false}
        aria-label="海报文字"
        onChange={(e) => {
          pendingTool.current = null;
          history.current!.change(e.target.value, 'typing', Date.now(), composing.current);
          s.setText(e.target.value);
        }}
        onKeyDown={onKeyDown}
        onSelect={(e) => {
          setCaret(e.currentTarget.selectionStart);
          sessionChanged();
        }}
        onCompositionStart={() => (composing.current = true)}
        onCompositionEnd={() => {
          composing.current = false;
          history.current!.closeGroup();
        }}
        onMouseDown={() => history.current!.closeGroup()}
      />
      <div className="editor-foot">
        <span>可拖拽右下角调整输入框高度</span>
        <button className="link" onClick={() => setExpanded((x) => !x)}>{expanded ? '收起高度' : '展开编辑区'}</button>
      </div>
    </div>
  );
}

function DraftList({ children }: { children: React.ReactElement }) {
  const s = useStudio();
  const [open, setOpen] = useState(false);
  const time = new Intl.DateTimeFormat('zh-CN', { hour: '2-digit', minute: '2-digit', hour12: false });
  return (
    <Popover.Root open={open} onOpenChange={setOpen}>
      <Popover.Trigger asChild>{children}</Popover.Trigger>
      <Popover.Portal>
        <Popover.Content className="popover drafts" align="start" sideOffset={6}>
          <div className="popover-title">最近草稿备份（AI 覆盖或重新划词前自动保留）</div>
          {s.history.length === 0 ? (
            <p className="empty">暂无历史草稿。使用 AI 改写或重新划词会自动为你备份上一版。</p>
          ) : (
            <div className="draft-list">
              {s.history.map((e) => (
                <div className="draft-row" key={e.id}>
                  <button
                    className="draft-main"
                    onClick={() => {
                      s.restoreHistory(e);
                      setOpen(false);
                    }}
                  >
                    <span className="draft-title">{e.title}</span>
                    <span className="draft-meta">{e.label} · {time.format(new Date(e.savedAt))}</span>
                  </button>
                  <button className="icon-btn sm" aria-label="删除此草稿备份" onClick={() => s.removeHistory(e.id)}>
                    <Trash2 size={14} />
                  </button>
                </div>
              ))}
            </div>
          )}
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );
}
