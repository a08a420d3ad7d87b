import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { X } from 'lucide-react';
import { hsvToHex } from '../../../engine';
import { HEX_FIELD_MAX, MAX_HUE, PICKER_SWATCHES, clampUnit, hsvOf, leftColour, pickerColour, typedColour } from './colour-model';

export interface ColourPickerProps {
  colour: string;
  label?: string;
  onChange(colour: string): void;
  onClose(): void;
}

interface PickerState {
  h: number;
  s: number;
  v: number;
  colour: string;
  text: string;
}

function fromColour(colour: string, keepHue?: number): PickerState {
  const { h, s, v } = hsvOf(colour, keepHue);
  return { h, s, v, colour, text: colour };
}

/** Follows the primary button from press to release over an element, reporting positions as 0…1. */
function useDrag(onMove: (x: number, y: number) => void) {
  return {
    onPointerDown(event: ReactPointerEvent<HTMLDivElement>) {
      if (event.button !== 0) return;
      const el = event.currentTarget;
      el.setPointerCapture?.(event.pointerId);
      const report = (e: { clientX: number; clientY: number }) => {
        const r = el.getBoundingClientRect();
        onMove(clampUnit((e.clientX - r.left) / Math.max(1, r.width)), clampUnit((e.clientY - r.top) / Math.max(1, r.height)));
      };
      report(event);
      const move = (e: PointerEvent) => {
        if (e.buttons & 1) report(e);
      };
      const up = () => {
        el.removeEventListener('pointermove', move);
        el.removeEventListener('pointerup', up);
        el.removeEventListener('pointercancel', up);
      };
      el.addEventListener('pointermove', move);
      el.addEventListener('pointerup', up);
      el.addEventListener('pointercancel', up);
    },
  };
}

export function ColourPicker({ colour, label = '自定义取色', onChange, onClose }: ColourPickerProps) {
  const [state, setState] = useState<PickerState>(() => fromColour(pickerColour(colour)));
  const stateRef = useRef(state);
  stateRef.current = state;

  // A colour set from outside is taken over, keeping the hue for greys.
  useEffect(() => {
    const given = pickerColour(colour);
    if (given !== stateRef.current.colour) setState(fromColour(given, stateRef.current.h));
  }, [colour]);

  const adoptHsv = (h: number, s: number, v: number) => {
    const next = hsvToHex(h, s, v);
    setState({ h, s, v, colour: next, text: next });
    onChange(next);
  };
  const adoptColour = (next: string) => {
    setState((st) => ({ ...fromColour(next, st.h) }));
    onChange(next);
  };

  const square = useDrag((x, y) => adoptHsv(stateRef.current.h, x, 1 - y));
  const strip = useDrag((x) => adoptHsv(Math.min(MAX_HUE, x * 360), stateRef.current.s, stateRef.current.v));
  const hueColour = hsvToHex(state.h, 1, 1);

  return (
    <div className="pv-picker" role="group" aria-label={label}>
      <div className="pv-picker-head">
        <span className="pv-dot" style={{ background: state.colour }} />
        <span className="pv-picker-label">{label}</span>
        <button type="button" className="pv-icon-btn" aria-label="收起取色器" onClick={onClose}>
          <X size={14} />
        </button>
      </div>
      <div
        className="pv-sv"
        data-testid="picker-sv"
        style={{ backgroundColor: hueColour }}
        {...square}
      >
        <div className="pv-sv-knob" style={{ left: `${state.s * 100}%`, top: `${(1 - state.v) * 100}%`, background: state.colour }} />
      </div>
      <div className="pv-hue" data-testid="picker-hue" {...strip}>
        <div className="pv-hue-knob" style={{ left: `${(state.h / 360) * 100}%` }} />
      </div>
      <div className="pv-picker-row">
        <input
          className="pv-hex"
          aria-label="十六进制颜色"
          maxLength={HEX_FIELD_MAX}
          spellCheck={false}
          value={state.text}
          onChange={(e) => {
            const text = e.target.value;
            const typed = typedColour(text);
            if (typed) {
              setState((st) => ({ ...fromColour(typed, st.h), text }));
              onChange(typed);
            } else {
              setState((st) => ({ ...st, text }));
            }
          }}
          onBlur={() => {
            const left = leftColour(stateRef.current.text);
            if (left && left !== stateRef.current.colour) adoptColour(left);
            else setState((st) => ({ ...st, text: st.colour }));
          }}
          onKeyDown={(e) => {
            if (e.key === 'Enter') (e.target as HTMLInputElement).blur();
          }}
        />
        <div className="pv-swatches">
          {PICKER_SWATCHES.map((swatch) => (
            <button
              key={swatch}
              type="button"
              className="pv-swatch"
              aria-label={swatch}
              aria-pressed={swatch === state.colour}
              style={{ background: swatch }}
              onClick={() => adoptColour(swatch)}
            />
          ))}
        </div>
      </div>
    </div>
  );
}
