import { useEffect, useMemo, useState } from 'react';
import { Check, Trash2 } from 'lucide-react';
import {
  FONTS,
  FONT_CATEGORIES,
  deleteCustomFont,
  fontList,
  fontStack,
  importFontFile,
  type FontCategory,
  type FontEntry,
  type Prefs,
} from '../../../engine';
import { FilePick, Spinner } from '../common/controls';
import type { ApplyStyle, Notify } from '../common/types';
import { FontSizeControl } from './FontSizeControl';
import { warmFontPreviews } from './warm';

export interface FontTabProps {
  prefs: Prefs;
  applyStyle: ApplyStyle;
  notify: Notify;
  importedFonts: readonly FontEntry[];
  setImportedFonts(update: (fonts: readonly FontEntry[]) => readonly FontEntry[]): void;
  /** Uses the font for all cards of the deck. */
  onUseFont(fontId: string): void;
  /** The font the preview is loading, if any. */
  loadingFontId?: string | null;
}

export const IMPORT_FAILED = '导入字体失败';

export function FontTab({ prefs, applyStyle, notify, importedFonts, setImportedFonts, onUseFont, loadingFontId }: FontTabProps) {
  const fonts = useMemo(() => fontList([...importedFonts]), [importedFonts]);
  const [category, setCategory] = useState<FontCategory | 'all'>('all');
  const [previews, setPreviews] = useState<Record<string, string>>({});
  const [importing, setImporting] = useState(false);

  useEffect(() => {
    const controller = new AbortController();
    void warmFontPreviews(fonts, controller.signal, (id, family) => setPreviews((p) => ({ ...p, [id]: family })));
    return () => controller.abort();
  }, [fonts]);

  const categories = FONT_CATEGORIES.filter((c) => c.id !== 'custom' || importedFonts.length > 0);
  const shownCategory = category === 'custom' && importedFonts.length === 0 ? 'all' : category;
  const shown = shownCategory === 'all' ? fonts : fonts.filter((f) => f.category === shownCategory);

  const importFont = async (file: File) => {
    setImporting(true);
    try {
      const font = await importFontFile(file);
      setImportedFonts((list) => [font, ...list.filter((f) => f.id !== font.id)]);
      applyStyle((p) => ({ ...p, fontId: font.id, slideFontOverrides: {} }));
      notify(`已导入本地字体「${font.name}」`, 'success');
    } catch (error) {
      notify((error instanceof Error && error.message) || IMPORT_FAILED, 'error');
    } finally {
      setImporting(false);
    }
  };

  const removeFont = async (font: FontEntry) => {
    try {
      await deleteCustomFont(font.id);
    } catch {
      // gone from storage or storage unavailable: still drop it from this session
    }
    setImportedFonts((list) => list.filter((f) => f.id !== font.id));
    if (prefs.fontId === font.id) applyStyle((p) => ({ ...p, fontId: FONTS[0].id }));
    notify('已移除本地字体', 'info');
  };

  return (
    <div className="pv-panel" data-testid="font-tab">
      <FontSizeControl
        value={prefs.typography.fontScale}
        onChange={(fontScale) => applyStyle((p) => ({ ...p, typography: { ...p.typography, fontScale } }))}
      />
      <div className="pv-chips" role="group" aria-label="字体分类">
        <button type="button" className="pv-filter" aria-pressed={shownCategory === 'all'} onClick={() => setCategory('all')}>
          全部 ({fonts.length})
        </button>
        {categories.map((c) => (
          <button key={c.id} type="button" className="pv-filter" aria-pressed={shownCategory === c.id} onClick={() => setCategory(c.id)}>
            {c.label}
          </button>
        ))}
      </div>
      <ul className="pv-fonts">
        {shown.map((font) => {
          const family = font.isCustom ? font.family : previews[font.id];
          const active = prefs.fontId === font.id;
          return (
            <li key={font.id} className={`pv-font${active ? ' pv-font-active' : ''}`}>
              <button type="button" className="pv-font-main" aria-pressed={active} data-font-id={font.id} onClick={() => onUseFont(font.id)}>
                <span className="pv-font-name" style={family ? { fontFamily: fontStack({ family, sans: font.sans }) } : undefined}>
                  {font.name}
                </span>
                <span className="pv-font-tag">{font.tag}</span>
                <span className={`pv-font-origin${font.isCustom ? ' pv-local' : ''}`}>{font.isCustom ? '本地' : '开源'}</span>
                <span className="pv-font-state">{loadingFontId === font.id ? <Spinner /> : active ? <Check size={14} /> : null}</span>
              </button>
              {font.isCustom && (
                <button type="button" className="pv-icon-btn" aria-label="移除此本地字体" onClick={() => void removeFont(font)}>
                  <Trash2 size={13} />
                </button>
              )}
            </li>
          );
        })}
      </ul>
      <div className="pv-import">
        <div className="pv-import-text">
          <span className="pv-import-title">导入本地字体（如仓耳今楷等）</span>
          <span className="pv-hint">支持 .ttf / .otf / .woff2，离线持久保存在本地</span>
        </div>
        <FilePick accept=".ttf,.otf,.woff,.woff2" onFile={(file) => void importFont(file)} name="导入" disabled={importing}>
          {importing ? <Spinner /> : '导入'}
        </FilePick>
      </div>
    </div>
  );
}
