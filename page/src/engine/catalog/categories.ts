export type ThemeCategory = 'minimal' | 'literary' | 'aurora' | 'social' | 'mood';

export interface ThemeCategoryInfo {
  id: ThemeCategory;
  name: string;
}

/** Picker tabs, in display order. */
export const THEME_CATEGORIES: readonly ThemeCategoryInfo[] = [
  { id: 'minimal', name: '极简画廊' },
  { id: 'literary', name: '书摘纸感' },
  { id: 'aurora', name: '弥散流光' },
  { id: 'social', name: '社交爆款' },
  { id: 'mood', name: '暗调电影' },
];

export const FEATURED_THEME_IDS: readonly string[] = [
  'gallery',
  'magazine-cover',
  'calendar',
  'swiss-poster',
  'acid-zine',
  'receipt-memo',
  'museum-gold',
  'spotlight-card',
];
