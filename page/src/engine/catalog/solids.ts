export interface SolidPreset {
  id: string;
  name: string;
  color: string;
}

/** Order is fixed: the gallery picks solids by position. */
export const SOLIDS: readonly SolidPreset[] = [
  { id: 'xuan-ivory', name: '宣纸米白', color: '#F7F4EC' },
  { id: 'warm-oat', name: '暖意燕麦', color: '#EFE7D8' },
  { id: 'mist-plaster', name: '雾灰石膏', color: '#E7E5E0' },
  { id: 'blush-sakura', name: '浅樱桃粉', color: '#F5E4E0' },
  { id: 'sage-leaf', name: '鼠尾草绿', color: '#E1EAE2' },
  { id: 'sky-mist', name: '晴空雾蓝', color: '#E1ECF6' },
  { id: 'terracotta-clay', name: '焦糖陶土', color: '#A6523B' },
  { id: 'moss-pine', name: '沉静苔绿', color: '#3D5245' },
  { id: 'klein-art', name: '克莱因蓝', color: '#002FA7' },
  { id: 'palace-vermilion', name: '故宫朱砂', color: '#8C2318' },
  { id: 'midnight-indigo', name: '午夜靛蓝', color: '#141D35' },
  { id: 'obsidian-charcoal', name: '黑曜炭黑', color: '#121316' },
];

export function findSolid(id: unknown): SolidPreset | undefined {
  return SOLIDS.find((solid) => solid.id === id);
}
