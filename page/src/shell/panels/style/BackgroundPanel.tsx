import { useEffect, useState } from 'react';
import { ArrowLeftRight } from 'lucide-react';
import {
  CARD_ELEVATIONS,
  CARD_ELEVATION_LABELS,
  CARD_RADII,
  CARD_RADIUS_LABELS,
  CARD_SURFACES,
  CARD_SURFACE_LABELS,
  GRADIENTS,
  MESHES,
  SCENES,
  SOLIDS,
  findTheme,
  type BackgroundMode,
  type BackgroundSetting,
  type Prefs,
  type Typography,
} from '../../../engine';
import { ColourPicker } from '../common/ColourPicker';
import { ChoiceRow, FieldTitle, Section, choicesOf } from '../common/controls';
import type { ApplyStyle } from '../common/types';
import { editBackground, setTypographyField, withoutPreset } from './style-edits';
import { backgroundStatus } from './status';

type BackgroundTab = Exclude<BackgroundMode, 'theme'>;
type OpenPicker = 'solid' | 'from' | 'to' | null;

const TABS: ReadonlyArray<{ id: BackgroundTab; label: string }> = [
  { id: 'scene', label: '设计' },
  { id: 'solid', label: '纯色' },
  { id: 'gradient', label: '渐变' },
  { id: 'mesh', label: '流光' },
];

const ANGLES: ReadonlyArray<{ angle: number; label: string }> = [
  { angle: 0, label: '0° ↑' },
  { angle: 45, label: '45° ↗' },
  { angle: 90, label: '90° →' },
  { angle: 135, label: '135° ↘' },
  { angle: 180, label: '180° ↓' },
  { angle: 225, label: '225° ↙' },
];

/** The tab shown at first: the background's own, or for the theme's background mesh or solid. */
export function initialBackgroundTab(mode: BackgroundMode, themeHasMesh: boolean): BackgroundTab {
  if (mode !== 'theme') return mode;
  return themeHasMesh ? 'mesh' : 'solid';
}

function gradientCss(from: string, to: string, via?: string, angle = 135): string {
  return `linear-gradient(${angle}deg, ${[from, via, to].filter(Boolean).join(', ')})`;
}

export function BackgroundPanel({ prefs, applyStyle }: { prefs: Prefs; applyStyle: ApplyStyle }) {
  const theme = findTheme(prefs.themeId);
  const bg = prefs.typography.background;
  const [tab, setTab] = useState<BackgroundTab>(() => initialBackgroundTab(bg.mode, !!theme.meshColors));
  const [picker, setPicker] = useState<OpenPicker>(null);
  const [hover, setHover] = useState<string | null>(null);

  useEffect(() => {
    if (bg.mode !== 'theme') setTab(bg.mode);
  }, [bg.mode]);
  // A new theme brings back its own background: no custom colour is being picked any more.
  useEffect(() => setPicker(null), [prefs.themeId]);

  const edit = (change: (b: BackgroundSetting) => BackgroundSetting) => applyStyle((p) => editBackground(p, change));
  const setField = <K extends keyof Typography>(key: K, value: Typography[K]) => applyStyle((p) => setTypographyField(p, key, value));
  const hoverProps = (text: string) => ({ onMouseEnter: () => setHover(text), onMouseLeave: () => setHover(null) });
  const customSolid = bg.mode === 'solid' && !bg.presetId;

  return (
    <Section title="背景配色" status={hover ?? backgroundStatus(bg)}>
      <div className="pv-note-row">
        <span className="pv-note">{theme.surface ? '外框自由换底' : '画布换色 · 文字自动适配'}</span>
        {bg.mode !== 'theme' && (
          <button type="button" className="pv-link" onClick={() => edit((b) => withoutPreset(b, { mode: 'theme' }))}>
            恢复默认
          </button>
        )}
      </div>
      <div className="pv-tabs" role="tablist" aria-label="背景类型">
        {TABS.map((t) => (
          <button key={t.id} type="button" role="tab" className="pv-tab" aria-selected={t.id === tab} onClick={() => setTab(t.id)}>
            {t.label}
          </button>
        ))}
      </div>

      {tab === 'scene' && (
        <div className="pv-grid pv-grid-2">
          {SCENES.map((scene) => (
            <button
              key={scene.id}
              type="button"
              className="pv-preset pv-scene"
              aria-pressed={bg.mode === 'scene' && bg.presetId === scene.id}
              aria-label={scene.name}
              onClick={() => edit((b) => ({ ...b, mode: 'scene', presetId: scene.id }))}
              {...hoverProps(`${scene.name} · ${scene.tag}`)}
            >
              <span
                className="pv-scene-swatch"
                style={{
                  background: `radial-gradient(circle at 28% 34%, ${scene.accent} 0 14%, transparent 15%), radial-gradient(circle at 72% 68%, ${scene.accent2 ?? scene.accent} 0 10%, transparent 11%), ${scene.bg}`,
                }}
              />
              <span className="pv-preset-text">
                <span className="pv-preset-name">{scene.name}</span>
                <span className="pv-preset-tag">{scene.tag}</span>
              </span>
            </button>
          ))}
        </div>
      )}

      {tab === 'solid' && (
        <>
          <div className="pv-grid pv-grid-6">
            {SOLIDS.map((solid) => (
              <button
                key={solid.id}
                type="button"
                className="pv-colour-tile"
                aria-pressed={bg.mode === 'solid' && bg.presetId === solid.id}
                aria-label={solid.name}
                title={solid.name}
                style={{ background: solid.color }}
                onClick={() => edit((b) => ({ ...b, mode: 'solid', presetId: solid.id, solidColor: solid.color }))}
                {...hoverProps(solid.name)}
              />
            ))}
          </div>
          <button
            type="button"
            className="pv-custom-row"
            aria-pressed={customSolid}
            onClick={() => {
              setPicker('solid');
              if (!customSolid) edit((b) => withoutPreset(b, { mode: 'solid' }));
            }}
          >
            <span className="pv-dot" style={{ background: bg.solidColor }} />
            <span>自定义纯色</span>
            <span className="pv-mono">{bg.solidColor}</span>
          </button>
          {picker === 'solid' && (
            <ColourPicker
              colour={bg.solidColor}
              label="自定义纯色背景"
              onChange={(colour) => edit((b) => withoutPreset(b, { mode: 'solid', solidColor: colour }))}
              onClose={() => setPicker(null)}
            />
          )}
        </>
      )}

      {tab === 'gradient' && (
        <>
          <div className="pv-grid pv-grid-6">
            {GRADIENTS.map((g) => (
              <button
                key={g.id}
                type="button"
                className="pv-colour-tile"
                aria-pressed={bg.mode === 'gradient' && bg.presetId === g.id}
                aria-label={g.name}
                title={g.name}
                style={{ background: gradientCss(g.from, g.to, g.via, g.angle) }}
                onClick={() =>
                  edit((b) => {
                    const next: BackgroundSetting = { ...b, mode: 'gradient', presetId: g.id, gradientFrom: g.from, gradientTo: g.to, gradientAngle: g.angle };
                    if (g.via) next.gradientVia = g.via;
                    else delete next.gradientVia;
                    return next;
                  })
                }
                {...hoverProps(g.name)}
              />
            ))}
          </div>
          <div className="pv-ends">
            <button type="button" className="pv-end" aria-pressed={picker === 'from'} onClick={() => setPicker(picker === 'from' ? null : 'from')}>
              <span className="pv-dot" style={{ background: bg.gradientFrom }} />
              起点
            </button>
            <button
              type="button"
              className="pv-icon-btn"
              aria-label="交换起止颜色"
              title="交换起止颜色"
              onClick={() => edit((b) => withoutPreset(b, { mode: 'gradient', gradientFrom: b.gradientTo, gradientTo: b.gradientFrom }))}
            >
              <ArrowLeftRight size={14} />
            </button>
            <button type="button" className="pv-end" aria-pressed={picker === 'to'} onClick={() => setPicker(picker === 'to' ? null : 'to')}>
              <span className="pv-dot" style={{ background: bg.gradientTo }} />
              终点
            </button>
            <span className="pv-end-preview" style={{ background: gradientCss(bg.gradientFrom, bg.gradientTo, bg.gradientVia, bg.gradientAngle) }} />
          </div>
          {picker && picker !== 'solid' && (
            <ColourPicker
              key={picker}
              colour={picker === 'from' ? bg.gradientFrom : bg.gradientTo}
              label={picker === 'from' ? '渐变起点颜色' : '渐变终点颜色'}
              onChange={(colour) =>
                edit((b) => {
                  const next = withoutPreset(b, { mode: 'gradient', [picker === 'from' ? 'gradientFrom' : 'gradientTo']: colour });
                  delete next.gradientVia;
                  return next;
                })
              }
              onClose={() => setPicker(null)}
            />
          )}
          <div className="pv-grid pv-grid-3" role="group" aria-label="渐变角度">
            {ANGLES.map(({ angle, label }) => (
              <button
                key={angle}
                type="button"
                className="pv-choice"
                aria-pressed={bg.mode === 'gradient' && bg.gradientAngle === angle}
                onClick={() => edit((b) => ({ ...b, mode: 'gradient', gradientAngle: angle }))}
              >
                {label}
              </button>
            ))}
          </div>
        </>
      )}

      {tab === 'mesh' && (
        <div className="pv-grid pv-grid-4">
          {MESHES.map((mesh) => (
            <button
              key={mesh.id}
              type="button"
              className="pv-preset pv-mesh"
              aria-pressed={bg.mode === 'mesh' && bg.presetId === mesh.id}
              aria-label={mesh.name}
              onClick={() => edit((b) => ({ ...b, mode: 'mesh', presetId: mesh.id }))}
              {...hoverProps(mesh.name)}
            >
              <span
                className="pv-mesh-swatch"
                style={{
                  background: `radial-gradient(circle at 20% 22%, ${mesh.meshColors[0]}, transparent 62%), radial-gradient(circle at 82% 78%, ${mesh.meshColors[1]}, transparent 60%), ${mesh.bg}`,
                }}
              />
              <span className="pv-preset-name">{mesh.name}</span>
            </button>
          ))}
        </div>
      )}

      {theme.surface && (
        <div className="pv-card-options">
          <FieldTitle>内卡材质</FieldTitle>
          <ChoiceRow choices={choicesOf(CARD_SURFACE_LABELS, CARD_SURFACES)} value={prefs.typography.cardSurface} onChange={(v) => setField('cardSurface', v)} columns={5} label="内卡材质" />
          <FieldTitle>卡片圆角</FieldTitle>
          <ChoiceRow choices={choicesOf(CARD_RADIUS_LABELS, CARD_RADII)} value={prefs.typography.cardRadius} onChange={(v) => setField('cardRadius', v)} columns={3} label="卡片圆角" />
          <FieldTitle>卡片阴影</FieldTitle>
          <ChoiceRow choices={choicesOf(CARD_ELEVATION_LABELS, CARD_ELEVATIONS)} value={prefs.typography.cardElevation} onChange={(v) => setField('cardElevation', v)} columns={3} label="卡片阴影" />
        </div>
      )}
    </Section>
  );
}
