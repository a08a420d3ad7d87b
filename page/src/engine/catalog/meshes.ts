export type MeshColors = [string, string, string];

export interface MeshPreset {
  id: string;
  name: string;
  bg: string;
  meshColors: MeshColors;
  dark?: boolean;
}

export const MESHES: readonly MeshPreset[] = [
  { id: 'peach-aura', name: '晨曦桃霞', bg: '#F4EAE6', meshColors: ['#F9D5C5', '#E9D8FD', '#FCE7C8'] },
  { id: 'glacier-mist', name: '苍蓝冰川', bg: '#E8EFF7', meshColors: ['#C7E0FF', '#CCFBF1', '#E0E7FF'] },
  { id: 'lavender-fog', name: '薰衣草雾', bg: '#EFEBF8', meshColors: ['#DDD6FE', '#FBCFE8', '#E0F2FE'] },
  { id: 'mint-celadon', name: '薄荷青瓷', bg: '#EAF3EE', meshColors: ['#BBF7D0', '#E0F2FE', '#FEF3C7'] },
  { id: 'sunset-caramel', name: '落日焦糖', bg: '#F7E3D4', meshColors: ['#FDBA74', '#FDA4AF', '#FDE68A'] },
  { id: 'sage-stone', name: '莫兰迪绿', bg: '#E8ECE6', meshColors: ['#D1DFD2', '#E5DEC9', '#D6E2E8'] },
  { id: 'midnight-violet', name: '极夜紫电', bg: '#0B0D14', meshColors: ['#312E81', '#1E3A5F', '#4C1D95'], dark: true },
  { id: 'warm-parchment', name: '温润宣白', bg: '#F3EFE6', meshColors: ['#EFE6D5', '#F7F4EC', '#E8DFCF'] },
];

export function findMesh(id: unknown): MeshPreset | undefined {
  return MESHES.find((mesh) => mesh.id === id);
}
