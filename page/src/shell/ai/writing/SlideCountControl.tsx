// The slide-count control: preset buttons, a stepper with a two-digit field, and the
// suggestion chip.
import { Minus, Plus } from 'lucide-react';
import { useEffect, useState } from 'react';
import { clampSlideCount, MAX_SLIDES, MIN_SLIDES } from '../../../ai/writing/prompts';

const PRESETS = [4, 5, 6, 8];

export function SlideCountControl({ value, onChange, suggested, disabled }: { value: number; onChange(n: number): void; suggested: number | null; disabled: boolean }) {
  const [draft, setDraft] = useState(String(value));
  useEffect(() => setDraft(String(value)), [value]);
  const commit = () => {
    const n = Number.parseInt(draft, 10);
    const next = Number.isNaN(n) ? value : clampSlideCount(n);
    onChange(next);
    setDraft(String(next));
  };
  const custom = !PRESETS.includes(value);
  return (
    <div className="aw-row">
      <span className="aw-row-label">页数</span>
      <div className="aw-presets">
        {PRESETS.map((n) => (
          <button key={n} className={n === value ? 'aw-opt on' : 'aw-opt'} aria-pressed={n === value} disabled={disabled} onClick={() => onChange(n)}>
            {n} 张
          </button>
        ))}
      </div>
      <div className={custom ? 'aw-stepper on' : 'aw-stepper'}>
        <button className="icon-btn sm" title="减少卡片（最少 2 张）" aria-label="减少生成卡片数量" disabled={disabled || value <= MIN_SLIDES} onClick={() => onChange(clampSlideCount(value - 1))}>
          <Minus size={13} />
        </button>
        <input
          className="aw-count"
          aria-label="自定义生成卡片数量"
          inputMode="numeric"
          value={draft}
          disabled={disabled}
          onChange={(e) => setDraft(e.target.value.replace(/\D/g, '').slice(0, 2))}
          onBlur={commit}
          onKeyDown={(e) => {
            if (e.key === 'Enter') commit();
            else if (e.key === 'ArrowUp' || e.key === 'ArrowDown') {
              e.preventDefault();
              onChange(clampSlideCount(value + (e.key === 'ArrowUp' ? 1 : -1)));
            }
          }}
        />
        <span className="aw-unit">张</span>
        <button className="icon-btn sm" title="增加卡片（最多 18 张）" aria-label="增加生成卡片数量" disabled={disabled || value >= MAX_SLIDES} onClick={() => onChange(clampSlideCount(value + 1))}>
          <Plus size={13} />
        </button>
      </div>
      {suggested !== null && suggested !== value && (
        <button className="chip chip-accent" title="根据当前文本字数估算，点击应用" disabled={disabled} onClick={() => onChange(suggested)}>
          建议 {suggested} 张
        </button>
      )}
    </div>
  );
}
