export interface Scene {
  id: string;
  name: string;
  tag: string;
  bg: string;
  accent: string;
  accent2?: string;
  dark?: boolean;
}

export const SCENES: readonly Scene[] = [
  { id: 'silk-wave', name: '丝绸流体', tag: '柔光丝缎', bg: '#F5F2F8', accent: '#A78BFA', accent2: '#F472B6' },
  { id: 'swiss-grid', name: '建筑蓝图', tag: '精密格线', bg: '#F6F5F0', accent: '#1D4ED8' },
  { id: 'topography', name: '等高地形', tag: '矿物石膏', bg: '#ECECE7', accent: '#3B4D42' },
  { id: 'sun-halo', name: '日蚀光环', tag: '黑金日珥', bg: '#0D0E12', accent: '#F59E0B', dark: true },
  { id: 'risograph-duo', name: '孔版双色', tag: '红蓝印刷', bg: '#F7F4EC', accent: '#2563EB', accent2: '#EA580C' },
  { id: 'botanical-shadow', name: '窗畔柔光', tag: '通透叶影', bg: '#F4F1EA', accent: '#FBBF24', accent2: '#41483C' },
  { id: 'cyber-horizon', name: '星际地平', tag: '暗夜穹顶', bg: '#090D18', accent: '#38BDF8', accent2: '#8B5CF6', dark: true },
  { id: 'ceramic-terrazzo', name: '美术馆水磨', tag: '陶砾碎石', bg: '#F3F1EC', accent: '#B48E72', accent2: '#748880' },
  { id: 'ink-mountain', name: '远山墨韵', tag: '宋式青绿', bg: '#F5F3EB', accent: '#485F58', accent2: '#647A72' },
  { id: 'prism-glass', name: '玻璃折光', tag: '长虹压纹', bg: '#EEF2FA', accent: '#94A3B8', accent2: '#E8F4F4' },
];

export function findScene(id: unknown): Scene | undefined {
  return SCENES.find((scene) => scene.id === id);
}
