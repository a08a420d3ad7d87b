import * as Slider from '@radix-ui/react-slider';
import { FONT_SCALE_PRESETS, TYPOGRAPHY_RANGES } from '../../../engine';

const { min, max, step } = TYPOGRAPHY_RANGES.fontScale;

/** One step of the A-/A+ buttons, rounded to two decimals and kept within the range. */
export function stepFontScale(value: number, direction: 1 | -1): number {
  return Math.min(max, Math.max(min, Math.round((value + direction * step) * 100) / 100));
}

export function FontSizeControl({ value, onChange }: { value: number; onChange(v: number): void }) {
  return (
    <div className="pv-block">
      <div className="pv-block-title">
        <span>字号大小</span>
        <span className="pv-size-row">
          <button type="button" className="pv-icon-btn" aria-label="减小字号" disabled={value <= min} onClick={() => onChange(stepFontScale(value, -1))}>
            A-
          </button>
          <span className="pv-mono pv-size-value">{Math.round(value * 100)}%</span>
          <button type="button" className="pv-icon-btn" aria-label="增大字号" disabled={value >= max} onClick={() => onChange(stepFontScale(value, 1))}>
            A+
          </button>
        </span>
      </div>
      <Slider.Root className="pv-slider" min={min} max={max} step={step} value={[value]} onValueChange={([v]) => onChange(v)} aria-label="字号大小">
        <Slider.Track className="pv-slider-track">
          <Slider.Range className="pv-slider-range" />
        </Slider.Track>
        <Slider.Thumb className="pv-slider-thumb" aria-label="字号大小" />
      </Slider.Root>
      <div className="pv-choices" style={{ gridTemplateColumns: 'repeat(3, minmax(0, 1fr))' }}>
        {FONT_SCALE_PRESETS.map((preset) => (
          <button key={preset.value} type="button" className="pv-choice" aria-pressed={Math.abs(value - preset.value) < 1e-6} onClick={() => onChange(preset.value)}>
            {preset.label}
          </button>
        ))}
      </div>
    </div>
  );
}
