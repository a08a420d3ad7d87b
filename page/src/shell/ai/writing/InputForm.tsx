// The writing dialog's input form: the mode's text, samples, parameters and the
// generate button, or its one-line collapsed form once the mode has cards.
import { ChevronDown, ChevronUp, Loader2, Sparkles } from 'lucide-react';
import { useState, type KeyboardEvent } from 'react';
import { cardCharCount } from '../../../ai/writing/deck-text';
import { findTone, TONES, TOPIC_SAMPLES, type WritingMode } from '../../../ai/writing/modes';
import { suggestSlideCount } from '../../../ai/writing/prompts';
import { SlideCountControl } from './SlideCountControl';
import { inputOf, type Writing } from './use-writing';

const LABELS: Record<WritingMode, string> = {
  writeXhs: '输入主题、想法或提纲',
  splitXhs: '待拆分为小红书多图的长文内容',
  polish: '待润色高亮的文本',
  xhsCaption: '卡片正文（将基于它生成发帖标题与 #标签）',
};
const TOPIC_PLACEHOLDER = '例如：独立开发者做了 3 个月小工具的 5 条真实复盘；或：为什么我把提示词全改成了 Markdown 工作流…';
const SOURCE_PLACEHOLDER = '输入或粘贴长文，AI 会保留原文事实并智能切分为适合滑屏阅读的多张卡片…';

export function progressText(ms: number): string {
  if (ms < 4000) return '正在构思封面与卡片结构…';
  if (ms < 12000) return '正在撰写正文与金句高亮…';
  return '正在精修节奏与分页…';
}

function countAndTone(w: Writing) {
  const tone = findTone(w.tone).label;
  return w.mode === 'polish' ? tone : `${w.slideCount} 张 · ${tone}`;
}

function GenerateButton({ w, label }: { w: Writing; label: string }) {
  return (
    <button className="btn btn-primary" disabled={w.engine.ready && !w.canGenerate} onClick={() => void w.generate()}>
      <Sparkles size={14} />
      {label}
    </button>
  );
}

export function InputForm({ w }: { w: Writing }) {
  const [tall, setTall] = useState(false);
  const [params, setParams] = useState(false);
  const { mode } = w;
  const text = inputOf(mode, w.topic, w.source);
  const setText = mode === 'writeXhs' ? w.setTopic : w.setSource;
  const results = w.list.all[mode];
  const hasResult = results.cards.length > 0 || (mode === 'xhsCaption' && results.caption !== '');
  const generateLabel = hasResult ? '重新生成' : '开始生成';
  const onCommandEnter = (e: KeyboardEvent) => {
    if ((e.metaKey || e.ctrlKey) && e.key === 'Enter' && !e.nativeEvent.isComposing && w.canGenerate) {
      e.preventDefault();
      void w.generate();
    }
  };

  // Progress shows in the tab whose generation runs.
  const running = w.runningMode === mode;
  if (w.collapsed && w.hasCards(mode) && !running) {
    const extra = w.extra.trim();
    return (
      <div className="aw-collapsed">
        <span className="chip">{countAndTone(w)}</span>
        <span className="aw-collapsed-text">
          {text.replace(/\s+/g, ' ').trim()}
          {extra && <span className="aw-collapsed-extra"> + {[...extra].slice(0, 12).join('')}</span>}
        </span>
        <button className="btn btn-ghost sm" onClick={() => w.setCollapsed(false)}>展开修改</button>
        <button className="btn btn-soft sm" disabled={w.engine.ready && !w.canGenerate} onClick={() => void w.generate()}>重新生成</button>
      </div>
    );
  }

  const canvas = w.canvasText;
  const suggested = mode === 'splitXhs' && w.source.trim() ? suggestSlideCount(w.source) : null;
  const summary =
    mode === 'xhsCaption' ? (w.extra.trim() ? '已填补充要求' : '补充要求（可选）') : countAndTone(w);
  return (
    <div className="aw-form">
      <div className="aw-label-row">
        <label className="aw-label" htmlFor="aw-input">{LABELS[mode]}</label>
        <div className="aw-links">
          {mode !== 'writeXhs' && canvas.trim() !== '' && canvas !== w.source && (
            <button className="link" onClick={w.readCanvas}>重新读取画布当前内容</button>
          )}
          {w.hasCards(mode) && <button className="link" onClick={() => w.setCollapsed(true)}>收起输入区</button>}
        </div>
      </div>
      {mode === 'writeXhs' && w.topic === '' && (
        <div className="aw-samples">
          <span>试试灵感：</span>
          {TOPIC_SAMPLES.map((sample) => (
            <button key={sample.chip} className="pill" onClick={() => w.setTopic(sample.topic)}>{sample.chip}</button>
          ))}
        </div>
      )}
      <textarea
        id="aw-input"
        className="textarea aw-input"
        rows={tall ? 8 : 3}
        style={{ minHeight: tall ? 180 : 82 }}
        placeholder={mode === 'writeXhs' ? TOPIC_PLACEHOLDER : SOURCE_PLACEHOLDER}
        value={text}
        spellCheck={false}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={onCommandEnter}
      />
      <div className="editor-foot">
        <span>已输入 {cardCharCount(text)} 字 · 可拖拽底部调整高度</span>
        <span className="aw-foot-right">
          <button className="link" onClick={() => setTall((t) => !t)}>{tall ? '收起高度' : '展开输入'}</button>
          <span>⌘ / Ctrl + Enter 快速生成</span>
        </span>
      </div>
      <div className="aw-params-row">
        <button className="aw-params-toggle" aria-expanded={params} onClick={() => setParams((p) => !p)}>
          高级参数：{summary}
          {params ? <ChevronUp size={13} /> : <ChevronDown size={13} />}
        </button>
        {running ? (
          <div className="aw-progress" role="status">
            <Loader2 size={14} className="spin" />
            <span>{progressText(w.elapsedMs)} <span className="mono">{(w.elapsedMs / 1000).toFixed(1)}s</span></span>
            <button className="btn btn-ghost sm" onClick={w.cancel}>取消</button>
          </div>
        ) : (
          <GenerateButton w={w} label={generateLabel} />
        )}
      </div>
      {params && (
        <div className="aw-params">
          {(mode === 'writeXhs' || mode === 'splitXhs') && (
            <SlideCountControl value={w.slideCount} onChange={w.setSlideCount} suggested={suggested} disabled={running} />
          )}
          {mode !== 'xhsCaption' && (
            <div className="aw-row">
              <span className="aw-row-label">文风</span>
              <div className="aw-presets">
                {TONES.map((t) => (
                  <button key={t.id} className={t.id === w.tone ? 'aw-opt on' : 'aw-opt'} aria-pressed={t.id === w.tone} title={t.description} disabled={running} onClick={() => w.setTone(t.id)}>
                    {t.label}
                  </button>
                ))}
              </div>
            </div>
          )}
          <input
            className="aw-extra"
            aria-label="补充要求"
            placeholder="补充要求（可选），例如：面向开发者、语气克制、每页附一条可执行动作…"
            value={w.extra}
            disabled={running}
            onChange={(e) => w.setExtra(e.target.value)}
            onKeyDown={onCommandEnter}
          />
        </div>
      )}
    </div>
  );
}
