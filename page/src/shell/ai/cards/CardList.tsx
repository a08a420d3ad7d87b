// The AI result card list: header with counts, undo, view switch and copy; the cards
// (or the source view); and the tile that adds a card.
import { Check, Code2, Copy, LayoutGrid, Plus, Undo2 } from 'lucide-react';
import { useState } from 'react';
import { isLongCard } from '../../../ai/writing/deck-text';
import type { RewriteActionId, WritingMode } from '../../../ai/writing/modes';
import { Switch } from '../../panels/common/controls';
import { CardItem, type CardActions } from './CardItem';
import type { CardList as CardListState } from './use-card-list';

interface Props {
  list: CardListState;
  mode: WritingMode;
  engineReady: boolean;
  apple: boolean;
  onRewrite(id: string, index: number, action: RewriteActionId, instruction: string): void;
}

export function CardList({ list, mode, engineReady, apple, onRewrite }: Props) {
  const results = list.all[mode];
  const { cards } = results;
  const [dragFrom, setDragFrom] = useState<number | null>(null);
  const [dragOver, setDragOver] = useState<number | null>(null);
  const longCount = cards.filter((c) => isLongCard(c.text)).length;
  const commandKey = apple ? '⌘' : 'Ctrl+';
  const actions: CardActions = {
    edit: (id) => {
      list.setPanelId(null);
      list.setEditingId(id);
    },
    type: (id, text) => list.type(mode, id, text),
    split: (index, caret) => list.split(mode, index, caret),
    merge: (index) => list.merge(mode, index),
    move: (from, to) => list.move(mode, from, to),
    remove: (index) => {
      list.setEditingId(null);
      list.remove(mode, index);
    },
    copy: (text, index) => list.copyCard(text, index),
    togglePanel: (id) => {
      list.setEditingId(null);
      list.setPanelId(id);
    },
    rewrite: onRewrite,
  };
  const drag = {
    start: (index: number) => setDragFrom(index),
    over: (index: number) => dragFrom !== null && setDragOver(index),
    drop: (index: number) => {
      if (dragFrom !== null) list.move(mode, dragFrom, index);
      setDragFrom(null);
      setDragOver(null);
    },
    end: () => {
      setDragFrom(null);
      setDragOver(null);
    },
  };

  return (
    <section className="ac-list" aria-label="AI 生成卡片">
      <div className="ac-list-head">
        <span className="ac-total">共 {cards.length} 张卡片</span>
        {results.latencyMs !== null && <span className="ac-meta">耗时 {(results.latencyMs / 1000).toFixed(1)}s</span>}
        {longCount > 0 && <span className="ac-meta long">{longCount} 张偏长</span>}
        <span className="ac-spacer" />
        {list.view === 'cards' && results.history.length > 0 && (
          <button className="btn btn-ghost sm" title={`撤销上一步结构或改写变更  ${apple ? '⌘Z' : 'Ctrl+Z'}`} onClick={() => list.undo(mode)}>
            <Undo2 size={13} />撤销
          </button>
        )}
        <div className="ac-views" role="group" aria-label="视图">
          <button className={list.view === 'cards' ? 'on' : ''} aria-pressed={list.view === 'cards'} onClick={() => list.setView(mode, 'cards')}>
            <LayoutGrid size={13} />卡片编辑
          </button>
          <button className={list.view === 'source' ? 'on' : ''} aria-pressed={list.view === 'source'} onClick={() => list.setView(mode, 'source')}>
            <Code2 size={13} />源码
          </button>
        </div>
        <button className="btn btn-ghost sm" onClick={() => void list.copyAll(mode)}>
          {list.copiedAll ? <Check size={13} /> : <Copy size={13} />}
          {list.copiedAll ? '已复制' : '复制全部'}
        </button>
        <Switch label="同时切至小红书 3:4 组图模式" checked={list.carousel} onChange={list.setCarousel} />
      </div>
      {list.view === 'source' ? (
        <textarea
          className="textarea ac-source"
          rows={12}
          aria-label="卡片源码"
          placeholder="每张卡片之间用单独一行 === 分隔…"
          value={list.source}
          spellCheck={false}
          onChange={(e) => list.setSource(e.target.value)}
        />
      ) : (
        <div className="ac-grid">
          {cards.map((card, index) => (
            <CardItem
              key={card.id}
              card={card}
              index={index}
              total={cards.length}
              editing={list.editingId === card.id}
              panelOpen={list.panelId === card.id}
              rewriting={list.rewriting.includes(card.id)}
              engineReady={engineReady}
              commandKey={commandKey}
              dropTarget={dragFrom !== null && dragOver === index && dragFrom !== index}
              actions={actions}
              drag={drag}
            />
          ))}
          <button className="ac-add" onClick={() => list.add(mode)}>
            <Plus size={18} />
            <span>新增一张卡片</span>
            <span className="ac-add-note">添加后可直接输入内容</span>
          </button>
        </div>
      )}
    </section>
  );
}
