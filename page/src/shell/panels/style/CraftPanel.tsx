import { useEffect, useState, type ReactNode } from 'react';
import {
  ACCENT_PRESETS,
  CRAFT_RESET_MESSAGE,
  DECOR_MARK_STYLES,
  DECOR_MARK_STYLE_LABELS,
  FRAME_PRESENTATIONS,
  FRAME_PRESENTATION_LABELS,
  HIGHLIGHT_STYLES,
  HIGHLIGHT_STYLE_LABELS,
  INK_PRESETS,
  LIGHT_OVERLAYS,
  LIGHT_OVERLAY_LABELS,
  PAPER_TEXTURES,
  PAPER_TEXTURE_LABELS,
  findColourPreset,
  findTheme,
  hasHighlight,
  resetCraftDetails,
  type ColourPreset,
  type DecorMarkStyle,
  type Prefs,
  type Typography,
} from '../../../engine';
import { ColourPicker } from '../common/ColourPicker';
import { ChoiceRow, FieldTitle, Section, choicesOf } from '../common/controls';
import type { ApplyStyle, Notify } from '../common/types';
import { setTypographyField } from './style-edits';
import { CRAFT_DEFAULT_STATUS, craftStatus } from './status';

const DECOR_SIGNS: Record<DecorMarkStyle, ReactNode> = {
  theme: <span className="pv-sign pv-sign-auto">AUTO</span>,
  none: <span className="pv-sign pv-sign-none" />,
  quote: <span className="pv-sign pv-sign-quote">“</span>,
  bar: <span className="pv-sign pv-sign-bar" />,
  dot: <span className="pv-sign pv-sign-dot" />,
  'mac-dots': (
    <span className="pv-sign pv-sign-mac">
      <i style={{ background: '#FF5F57' }} />
      <i style={{ background: '#FEBC2E' }} />
      <i style={{ background: '#28C840' }} />
    </span>
  ),
  sparkle: <span className="pv-sign">✦</span>,
  bracket: <span className="pv-sign pv-sign-bracket" />,
};

interface ColourRowProps {
  title: string;
  customName: string;
  value: string;
  presets: readonly ColourPreset[];
  themeColour: string;
  open: boolean;
  setOpen(open: boolean): void;
  onChange(colour: string): void;
}

/** "默认", one swatch per preset and a custom swatch with its picker. */
function OverrideColourRow({ title, customName, value, presets, themeColour, open, setOpen, onChange }: ColourRowProps) {
  const custom = value && !findColourPreset(presets, value) ? value : '';
  return (
    <div className="pv-field">
      <FieldTitle aside={value ? <span className="pv-mono pv-muted">{value}</span> : undefined}>{title}</FieldTitle>
      <div className="pv-colour-row">
        <button type="button" className="pv-choice pv-default-colour" aria-pressed={!value} onClick={() => onChange('')}>
          默认
        </button>
        {presets.map((preset) => (
          <button
            key={preset.id}
            type="button"
            className="pv-round-swatch"
            aria-label={preset.name}
            title={preset.name}
            aria-pressed={value.toUpperCase() === preset.color}
            style={{ background: preset.color }}
            onClick={() => onChange(preset.color)}
          />
        ))}
        <button
          type="button"
          className={`pv-round-swatch pv-custom-swatch${custom ? ' pv-has-colour' : ''}`}
          aria-label={customName}
          title={customName}
          aria-pressed={!!custom}
          style={custom ? { background: custom } : undefined}
          onClick={() => setOpen(!open)}
        />
      </div>
      {open && <ColourPicker colour={value || themeColour} label={customName} onChange={onChange} onClose={() => setOpen(false)} />}
    </div>
  );
}

export interface CraftPanelProps {
  prefs: Prefs;
  applyStyle: ApplyStyle;
  notify: Notify;
  text: string;
  onSmartHighlight(): void;
}

export function CraftPanel({ prefs, applyStyle, notify, text, onSmartHighlight }: CraftPanelProps) {
  const t = prefs.typography;
  const theme = findTheme(prefs.themeId);
  const [picker, setPicker] = useState<'accent' | 'ink' | null>(null);
  useEffect(() => setPicker(null), [prefs.themeId]);
  const status = craftStatus(t);
  const setField = <K extends keyof Typography>(key: K, value: Typography[K]) => applyStyle((p) => setTypographyField(p, key, value));
  const toggles: Array<{ key: 'watermarkGlyph' | 'paperStack' | 'bookmarkRibbon'; label: string }> = [
    { key: 'watermarkGlyph', label: '巨字淡影' },
    ...(theme.surface
      ? [
          { key: 'paperStack' as const, label: '纸页叠层' },
          { key: 'bookmarkRibbon' as const, label: '丝带书签' },
        ]
      : []),
  ];

  return (
    <Section title="光影与质感精修" status={status}>
      {status !== CRAFT_DEFAULT_STATUS && (
        <button
          type="button"
          className="pv-link pv-reset"
          onClick={() => {
            applyStyle((p) => ({ ...p, typography: resetCraftDetails(p.typography) }));
            notify(CRAFT_RESET_MESSAGE, 'info');
          }}
        >
          重置质感
        </button>
      )}
      <div className="pv-field">
        <FieldTitle
          aside={
            !hasHighlight(text) ? (
              <button type="button" className="pv-link" onClick={onSmartHighlight}>
                智能划出金句
              </button>
            ) : undefined
          }
        >
          ==高亮== 笔触风格
        </FieldTitle>
        <ChoiceRow choices={choicesOf(HIGHLIGHT_STYLE_LABELS, HIGHLIGHT_STYLES)} value={t.highlightStyle} onChange={(v) => setField('highlightStyle', v)} columns={5} label="==高亮== 笔触风格" />
        {!hasHighlight(text) && <p className="pv-hint">提示：正文含 ==高亮== 文本时生效，可点右上角智能划句或在「内容」里点句划重点</p>}
      </div>
      <div className="pv-field">
        <FieldTitle>光影叠层（自然氛围光）</FieldTitle>
        <ChoiceRow choices={choicesOf(LIGHT_OVERLAY_LABELS, LIGHT_OVERLAYS)} value={t.lightOverlay} onChange={(v) => setField('lightOverlay', v)} columns={4} label="光影叠层" />
      </div>
      <OverrideColourRow
        title="点睛强调色（引号 / 笔触 / 书签）"
        customName="自定义点睛强调色"
        value={t.accentOverride}
        presets={ACCENT_PRESETS}
        themeColour={theme.accent}
        open={picker === 'accent'}
        setOpen={(open) => setPicker(open ? 'accent' : null)}
        onChange={(colour) => setField('accentOverride', colour)}
      />
      <OverrideColourRow
        title="正文文字色（自动协调次级灰度）"
        customName="自定义正文文字色"
        value={t.inkOverride}
        presets={INK_PRESETS}
        themeColour={theme.ink}
        open={picker === 'ink'}
        setOpen={(open) => setPicker(open ? 'ink' : null)}
        onChange={(colour) => setField('inkOverride', colour)}
      />
      <div className="pv-field">
        <FieldTitle>装饰标样式（左上角 / 开篇）</FieldTitle>
        <ChoiceRow
          choices={DECOR_MARK_STYLES.map((value) => ({
            value,
            name: DECOR_MARK_STYLE_LABELS[value],
            title: DECOR_MARK_STYLE_LABELS[value],
            label: (
              <span className="pv-decor">
                {DECOR_SIGNS[value]}
                <span className="pv-decor-label">{DECOR_MARK_STYLE_LABELS[value]}</span>
              </span>
            ),
          }))}
          value={t.decorMarkStyle}
          onChange={(v) => setField('decorMarkStyle', v)}
          columns={4}
          label="装饰标样式"
        />
      </div>
      <div className="pv-field">
        <FieldTitle>纸张肌理</FieldTitle>
        <ChoiceRow choices={choicesOf(PAPER_TEXTURE_LABELS, PAPER_TEXTURES)} value={t.paperTexture} onChange={(v) => setField('paperTexture', v)} columns={3} label="纸张肌理" />
      </div>
      <div className="pv-field">
        <FieldTitle>装裱展示</FieldTitle>
        <ChoiceRow
          choices={FRAME_PRESENTATIONS.map((value) => ({
            value,
            label: FRAME_PRESENTATION_LABELS[value],
            disabled: value === 'tilt' && !theme.surface,
          }))}
          value={t.framePresentation}
          onChange={(v) => setField('framePresentation', v)}
          columns={3}
          label="装裱展示"
        />
      </div>
      <div className="pv-field">
        <FieldTitle>物理质感细节</FieldTitle>
        <div className="pv-choices" style={{ gridTemplateColumns: `repeat(${toggles.length}, minmax(0, 1fr))` }}>
          {toggles.map(({ key, label }) => (
            <button key={key} type="button" className="pv-choice" aria-pressed={t[key]} onClick={() => setField(key, !t[key])}>
              {label}
            </button>
          ))}
        </div>
      </div>
    </Section>
  );
}
