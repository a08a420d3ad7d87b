// One card of the AI result card list: its head with the card actions, the rewrite
// panel, and either the light rendering or the editor.
import { ArrowLeft, ArrowRight, Copy, GripVertical, Loader2, Merge, Scissors, Trash2, WandSparkles } from 'lucide-react';
import { useState, type DragEvent } from 'react';
import type { AICard } from '../../../ai/writing/card-list';
import { cardCharCount, isLongCard } from '../../../ai/writing/deck-text';
import { REWRITE_ACTIONS, type RewriteActionId } from '../../../ai/writing/modes';
import { CardEditor } from './CardEditor';
import { CardPreview } from './CardPreview';

export function cardLabel(index: number, total: number): string {
  if (index === 0 && total >= 2) return '封面 · 第 1 张';
  if (index === total - 1 && total >= 3) return `结尾 · 第 ${index + 1} 张`;
  return `第 ${index + 1} 张`;
}

export interface CardActions {
  edit(id: string | null): void;
  type(id: string, text: string): void;
  split(index: number, caret?: number): void;
  merge(index: number): void;
  move(from: number, to: number): void;
  remove(index: number): void;
  copy(text: string, index: number): void;
  togglePanel(id: string | null): void;
  rewrite(id: string, index: number, action: RewriteActionId, instruction: string): void;
}

interface Props {
  card: AICard;
  index: number;
  total: number;
  editing: boolean;
  panelOpen: boolean;
  rewriting: boolean;
  engineReady: boolean;
  commandKey: string;
  dropTarget: boolean;
  actions: CardActions;
  drag: { start(index: number): void; over(index: number): void; drop(index: number): void; end(): void };
}

function RewritePanel({ onPick }: { onPick(action: RewriteActionId, instruction: string): void }) {
  const [instruction, setInstruction] = useState('');
  const submit = () => instruction.trim() && onPick('custom', instruction);
  return (
    <div className="ac-panel" role="group" aria-label="AI 局部改写">
      <div className="ac-actions">
        {REWRITE_ACTIONS.map((a) => (
          <button key={a.id} className="aw-opt" title={a.description} onClick={() => onPick(a.id, '')}>{a.label}</button>
        ))}
      </div>
      <div className="ac-custom">
        <input
          autoFocus
          className="aw-extra"
          placeholder="输入改写要求，如：改成反问句、更口语化…"
          value={instruction}
          onChange={(e) => setInstruction(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && !e.nativeEvent.isComposing) submit();
          }}
        />
        <button className="btn btn-primary sm" disabled={!instruction.trim()} onClick={submit}>改写</button>
      </div>
    </div>
  );
}

export function CardItem({ card, index, total, editing, panelOpen, rewriting, engineReady, commandKey, dropTarget, actions, drag }: Props) {
  const count = cardCharCount(card.text);
  const long = isLongCard(card.text);
  const locked = rewriting;
  const draggable = !editing && !panelOpen && !rewriting;
  const onDragStart = (e: DragEvent) => {
    e.dataTransfer.effectAllowed = 'move';
    e.dataTransfer.setData('text/plain', card.id);
    drag.start(index);
  };
  const classes = ['ac-card', editing && 'editing', dropTarget && 'drop-target', rewriting && 'rewriting'].filter(Boolean).join(' ');
  return (
    <article
      className={classes}
      data-testid="ai-card"
      aria-label={cardLabel(index, total)}
      draggable={draggable}
      onDragStart={draggable ? onDragStart : undefined}
      onDragOver={(e) => {
        e.preventDefault();
        drag.over(index);
      }}
      onDrop={(e) => {
        e.preventDefault();
        drag.drop(index);
      }}
      onDragEnd={drag.end}
    >
      <header className="ac-head">
        <span className="ac-grip" title="拖拽调整卡片顺序"><GripVertical size={14} /></span>
        <span className="ac-label">{cardLabel(index, total)}</span>
        <span className="ac-spacer" />
        <button
          className={panelOpen ? 'icon-btn sm on' : 'icon-btn sm'}
          title={engineReady ? 'AI 局部改写这一张' : '请先配置 AI 模型'}
          aria-label="AI 局部改写这一张"
          aria-expanded={panelOpen}
          disabled={!engineReady || locked}
          onClick={() => actions.togglePanel(panelOpen ? null : card.id)}
        >
          <WandSparkles size={14} />
        </button>
        {[...card.text.trim()].length >= 12 && (
          <button className="icon-btn sm" title="拆分成两张卡片" aria-label="拆分成两张卡片" disabled={locked} onClick={() => actions.split(index)}>
            <Scissors size={14} />
          </button>
        )}
        {index > 0 && (
          <button className="icon-btn sm" title="合并到上一张卡片" aria-label="合并到上一张卡片" disabled={locked} onClick={() => actions.merge(index)}>
            <Merge size={14} />
          </button>
        )}
        <button className="icon-btn sm" title="前移一位" aria-label="前移一位" disabled={locked || index === 0} onClick={() => actions.move(index, index - 1)}>
          <ArrowLeft size={14} />
        </button>
        <button className="icon-btn sm" title="后移一位" aria-label="后移一位" disabled={locked || index === total - 1} onClick={() => actions.move(index, index + 1)}>
          <ArrowRight size={14} />
        </button>
        <button className="icon-btn sm" title="复制本张内容" aria-label="复制本张内容" onClick={() => actions.copy(card.text, index)}>
          <Copy size={14} />
        </button>
        <button
          className="icon-btn sm danger"
          title={total <= 1 ? '至少保留 1 张卡片' : '删除本张卡片'}
          aria-label="删除本张卡片"
          disabled={locked || total <= 1}
          onClick={() => actions.remove(index)}
        >
          <Trash2 size={14} />
        </button>
      </header>
      {panelOpen && !rewriting && <RewritePanel onPick={(action, instruction) => actions.rewrite(card.id, index, action, instruction)} />}
      {editing ? (
        <CardEditor
          text={card.text}
          isCover={index === 0 && total >= 2}
          commandKey={commandKey}
          onChange={(text) => actions.type(card.id, text)}
          onSplitAtCaret={(caret) => actions.split(index, caret)}
          onDone={() => actions.edit(null)}
        />
      ) : (
        <div
          className="ac-body"
          role="button"
          tabIndex={0}
          aria-label={`编辑${cardLabel(index, total)}`}
          onClick={() => !rewriting && actions.edit(card.id)}
          onKeyDown={(e) => {
            if ((e.key === 'Enter' || e.key === ' ') && !rewriting) {
              e.preventDefault();
              actions.edit(card.id);
            }
          }}
        >
          <CardPreview text={card.text} />
        </div>
      )}
      <footer className="ac-foot">
        <span className={long ? 'ac-count long' : 'ac-count'}>{long ? `${count} 字 · 偏长` : `${count} 字`}</span>
        {!editing && <span className="ac-hint">点击直接编辑</span>}
      </footer>
      {rewriting && (
        <div className="ac-overlay" role="status">
          <Loader2 size={16} className="spin" />
          AI 正在改写本张…
        </div>
      )}
    </article>
  );
}
