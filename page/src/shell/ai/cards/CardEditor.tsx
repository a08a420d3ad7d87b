// The editor of one card: a formatting toolbar and a text area that grows with its text.
import { Bold, Check, Highlighter, List, Quote, SquareSplitVertical } from 'lucide-react';
import { useEffect, useLayoutEffect, useRef } from 'react';
import { toggleLinePrefix, wrapSelection, type Edit } from '../../editor/formatting';

interface Props {
  text: string;
  isCover: boolean;
  commandKey: string;
  onChange(text: string): void;
  onSplitAtCaret(caret: number): void;
  onDone(): void;
}

export function CardEditor({ text, isCover, commandKey, onChange, onSplitAtCaret, onDone }: Props) {
  const area = useRef<HTMLTextAreaElement>(null);
  useEffect(() => {
    const el = area.current;
    if (!el) return;
    el.focus();
    el.setSelectionRange(el.value.length, el.value.length);
  }, []);
  useLayoutEffect(() => {
    const el = area.current;
    if (!el) return;
    el.style.height = 'auto';
    el.style.height = `${Math.max(120, el.scrollHeight + 2)}px`;
  }, [text]);

  const apply = (edit: (t: string, start: number, end: number) => Edit | null) => {
    const el = area.current;
    if (!el) return;
    const next = edit(el.value, el.selectionStart, el.selectionEnd);
    if (!next) return;
    onChange(next.text);
    requestAnimationFrame(() => {
      el.focus();
      el.setSelectionRange(next.selectionStart, next.selectionEnd);
    });
  };
  const wrap = (mark: string) => apply((t, s, e) => wrapSelection(t, s, e, mark, true));
  const prefix = (p: string) => apply((t, s) => toggleLinePrefix(t, s, p));
  const heading = isCover ? { prefix: '# ', tip: '一级标题 (#)' } : { prefix: '## ', tip: '小标题 (##)' };

  return (
    <div className="ce">
      <div className="ce-bar" role="toolbar" aria-label="卡片格式">
        <button className="fmt" title={heading.tip} onClick={() => prefix(heading.prefix)}>{heading.prefix.trim()}</button>
        <button className="fmt" title="加粗 (**)" aria-label="加粗" onClick={() => wrap('**')}><Bold size={13} /></button>
        <button className="fmt" title="金句高亮 (==)" onClick={() => wrap('==')}><Highlighter size={13} />高亮</button>
        <button className="fmt" title="引用块 (>)" aria-label="引用" onClick={() => prefix('> ')}><Quote size={13} /></button>
        <button className="fmt" title="列表 (-)" aria-label="列表" onClick={() => prefix('- ')}><List size={13} /></button>
        <button className="fmt" title="在光标位置拆分成两张" onClick={() => onSplitAtCaret(area.current?.selectionStart ?? 0)}>
          <SquareSplitVertical size={13} />拆页
        </button>
        <span className="ce-spacer" />
        <button className="fmt on" onClick={onDone}><Check size={13} />完成 <kbd>{commandKey}↵</kbd></button>
      </div>
      <textarea
        ref={area}
        className="ce-area"
        aria-label="卡片内容"
        placeholder="输入卡片内容，支持 # 标题、**加粗**、==金句高亮==、> 引用、- 列表…"
        value={text}
        spellCheck={false}
        onChange={(e) => onChange(e.target.value)}
        onKeyDown={(e) => {
          if ((e.metaKey || e.ctrlKey) && e.key === 'Enter' && !e.nativeEvent.isComposing) {
            e.preventDefault();
            onDone();
          }
        }}
      />
    </div>
  );
}
