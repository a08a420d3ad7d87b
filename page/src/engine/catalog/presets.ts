export interface ColourPreset {
  id: string;
  name: string;
  color: string;
}

export const ACCENT_PRESETS: readonly ColourPreset[] = [
  { id: 'vermilion', name: '朱砂', color: '#C94A29' },
  { id: 'amber', name: '琥珀', color: '#C88A2E' },
  { id: 'klein', name: '克莱因', color: '#1D4ED8' },
  { id: 'pine', name: '松烟', color: '#2D6A4F' },
  { id: 'violet', name: '绛紫', color: '#7C3AED' },
  { id: 'ink', name: '墨黑', color: '#18181B' },
  { id: 'ivory', name: '象牙', color: '#F5F2EB' },
];

export const INK_PRESETS: readonly ColourPreset[] = [
  { id: 'ink-black', name: '墨黑', color: '#181426' },
  { id: 'warm-sepia', name: '暖褐', color: '#3B2E26' },
  { id: 'deep-indigo', name: '深靛', color: '#1E2942' },
  { id: 'deep-moss', name: '深苔', color: '#1F352B' },
  { id: 'ivory-white', name: '象牙白', color: '#F6F4EE' },
];

/** The preset an override colour matches, compared case-insensitively; none means a custom colour. */
export function findColourPreset(presets: readonly ColourPreset[], color: string): ColourPreset | undefined {
  const wanted = color.trim().toUpperCase();
  return wanted ? presets.find((preset) => preset.color === wanted) : undefined;
}
