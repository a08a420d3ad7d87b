import * as Slider from '@radix-ui/react-slider';
import {
  ALIGNS,
  ALIGN_LABELS,
  DEFAULT_TYPOGRAPHY,
  EXPORT_FORMATS,
  EXPORT_FORMAT_LABELS,
  EXPORT_SCALES,
  EXPORT_SCALE_LABELS,
  PADDING_PRESETS,
  PADDING_PRESET_LABELS,
  SLIDE_NUMBER_STYLES,
  SLIDE_NUMBER_STYLE_LABELS,
  TYPOGRAPHY_RANGES,
  VERTICAL_ALIGNS,
  VERTICAL_ALIGN_LABELS,
  findTheme,
  type Prefs,
  type Typography,
} from '../../../engine';
import { ChoiceRow, FieldTitle, Section, Switch, choicesOf } from '../common/controls';
import type { ApplyStyle } from '../common/types';
import { setTypographyField } from '../style/style-edits';
import { exportStatus, publishingStatus } from './status';

/** This slider stops below the font tab's limit; a larger value shows at its end. */
export const TYPOGRAPHY_FONT_SCALE_MAX = 1.35;

export interface TypographyTabProps {
  prefs: Prefs;
  applyStyle: ApplyStyle;
  /** Host setting: exports go straight to the export folder. */
  autoSaveToDefault: boolean;
  onAutoSaveChange(value: boolean): void;
  /** The export folder as the user should read it. */
  exportFolderLabel: string;
  /** Opens the preferences on their general tab. */
  onOpenPreferences(): void;
}

interface SliderRowProps {
  label: string;
  value: number;
  min: number;
  max: number;
  step: number;
  format(v: number): string;
  onChange(v: number): void;
}

function SliderRow({ label, value, min, max, step, format, onChange }: SliderRowProps) {
  return (
    <div className="pv-field">
      <FieldTitle aside={<span className="pv-mono pv-muted">{format(value)}</span>}>{label}</FieldTitle>
      <Slider.Root className="pv-slider" min={min} max={max} step={step} value={[Math.min(max, Math.max(min, value))]} onValueChange={([v]) => onChange(v)}>
        <Slider.Track className="pv-slider-track">
          <Slider.Range className="pv-slider-range" />
        </Slider.Track>
        <Slider.Thumb className="pv-slider-thumb" aria-label={label} />
      </Slider.Root>
    </div>
  );
}

export function TypographyTab({ prefs, applyStyle, autoSaveToDefault, onAutoSaveChange, exportFolderLabel, onOpenPreferences }: TypographyTabProps) {
  const t = prefs.typography;
  const theme = findTheme(prefs.themeId);
  const set = <K extends keyof Typography>(key: K, value: Typography[K]) =>
    applyStyle((p) => setTypographyField(p, key, value));
  const { fontScale, lineHeight, letterSpacing } = TYPOGRAPHY_RANGES;

  return (
    <div className="pv-panel" data-testid="typography-tab">
      <div className="pv-block">
        <div className="pv-block-title">
          <span>精细排版参数</span>
          <button type="button" className="pv-link" onClick={() => applyStyle((p) => ({ ...p, typography: { ...DEFAULT_TYPOGRAPHY } }))}>
            恢复默认
          </button>
        </div>
        <FieldTitle>留白呼吸感</FieldTitle>
        <ChoiceRow choices={choicesOf(PADDING_PRESET_LABELS, PADDING_PRESETS)} value={t.paddingPreset} onChange={(v) => set('paddingPreset', v)} columns={3} label="留白呼吸感" />
        <SliderRow
          label="字号缩放"
          value={t.fontScale}
          min={fontScale.min}
          max={TYPOGRAPHY_FONT_SCALE_MAX}
          step={fontScale.step}
          format={(v) => `${Math.round(v * 100)}%`}
          onChange={(v) => set('fontScale', v)}
        />
        <SliderRow label="行高倍率" value={t.lineHeight} {...lineHeight} format={(v) => v.toFixed(2)} onChange={(v) => set('lineHeight', v)} />
        <SliderRow label="字距微调" value={t.letterSpacing} {...letterSpacing} format={(v) => `${v.toFixed(1)} px`} onChange={(v) => set('letterSpacing', v)} />
        <FieldTitle>对齐方式</FieldTitle>
        <ChoiceRow choices={choicesOf(ALIGN_LABELS, ALIGNS)} value={t.align} onChange={(v) => set('align', v)} columns={3} label="对齐方式" />
        {!theme.isVertical && (
          <>
            <FieldTitle>垂直重心</FieldTitle>
            <ChoiceRow choices={choicesOf(VERTICAL_ALIGN_LABELS, VERTICAL_ALIGNS)} value={t.verticalAlign} onChange={(v) => set('verticalAlign', v)} columns={3} label="垂直重心" />
          </>
        )}
      </div>

      <Section title="出版级细节" status={publishingStatus(t)}>
        <Switch label="首字下沉（杂志首段大字）" checked={t.dropCap} onChange={(v) => set('dropCap', v)} />
        <Switch label="长文自动分页（小红书 / X 组图）" checked={t.carouselMode} onChange={(v) => set('carouselMode', v)} />
        <Switch label="中英文之间自动留白（盘古之白）" checked={t.panguSpacing} onChange={(v) => set('panguSpacing', v)} />
        <Switch label="显示装饰引号 / 线框细节" checked={t.showDecorMark} onChange={(v) => set('showDecorMark', v)} />
        <FieldTitle>多图页码样式</FieldTitle>
        <ChoiceRow choices={choicesOf(SLIDE_NUMBER_STYLE_LABELS, SLIDE_NUMBER_STYLES)} value={t.slideNumberStyle} onChange={(v) => set('slideNumberStyle', v)} columns={4} label="多图页码样式" />
      </Section>

      <Section title="导出设置" status={exportStatus(t, theme)}>
        <FieldTitle>导出清晰度</FieldTitle>
        <ChoiceRow choices={choicesOf(EXPORT_SCALE_LABELS, EXPORT_SCALES)} value={t.exportScale} onChange={(v) => set('exportScale', v)} columns={2} label="导出清晰度" />
        <FieldTitle>导出格式</FieldTitle>
        <ChoiceRow choices={choicesOf(EXPORT_FORMAT_LABELS, EXPORT_FORMATS)} value={t.exportFormat} onChange={(v) => set('exportFormat', v)} columns={3} label="导出格式" />
        {theme.surface && <Switch label="透明背景导出悬浮卡片（适配 PPT）" checked={t.transparentCard} onChange={(v) => set('transparentCard', v)} />}
        <div className="pv-folder">
          <span className="pv-folder-title">默认保存位置</span>
          <span className="pv-folder-path" title={exportFolderLabel}>
            <span dir="ltr">{exportFolderLabel}</span>
          </span>
          <button type="button" className="pv-btn pv-btn-small" onClick={onOpenPreferences}>
            修改位置
          </button>
        </div>
        <Switch label="直接保存到默认位置（免弹窗）" checked={autoSaveToDefault} onChange={onAutoSaveChange} />
      </Section>
    </div>
  );
}
