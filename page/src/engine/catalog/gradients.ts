export interface GradientPreset {
  id: string;
  name: string;
  from: string;
  via?: string;
  to: string;
  /** Degrees; 0 points up, 90 points right. */
  angle: number;
}

/** Order is fixed: the gallery picks gradients by position. */
export const GRADIENTS: readonly GradientPreset[] = [
  { id: 'cream-dawn', name: '奶油晨曦', from: '#FFF6E8', via: '#FCE6D8', to: '#F5D5E0', angle: 135 },
  { id: 'peach-oolong', name: '蜜桃乌龙', from: '#FDE2D4', via: '#F8C6C8', to: '#E8C5E5', angle: 135 },
  { id: 'celadon-breeze', name: '青瓷微风', from: '#E2F3EC', via: '#DCEEF8', to: '#E4E2FA', angle: 135 },
  { id: 'nordic-sky', name: '北欧晴空', from: '#D9ECFF', to: '#EEF6FF', angle: 180 },
  { id: 'amber-honey', name: '琥珀蜜糖', from: '#FDE8C8', via: '#F8CF9C', to: '#F4B68C', angle: 150 },
  { id: 'minimal-silver', name: '极简银丝', from: '#F4F4F5', via: '#EAEAE6', to: '#DCDAD3', angle: 135 },
  { id: 'dusk-rose', name: '暮色玫瑰', from: '#5A2A48', via: '#8A3B54', to: '#C96D68', angle: 135 },
  { id: 'deep-ocean', name: '深海幽蓝', from: '#0F2027', via: '#203A43', to: '#2C5364', angle: 135 },
  { id: 'emerald-shadow', name: '翡翠暗影', from: '#0E241E', via: '#193D33', to: '#27594A', angle: 150 },
  { id: 'midnight-neon', name: '极夜霓虹', from: '#1A1438', via: '#2C2364', to: '#55297A', angle: 135 },
  { id: 'black-gold', name: '黑金流光', from: '#121215', via: '#221E18', to: '#3C3020', angle: 135 },
  { id: 'sunset-lava', name: '落日熔岩', from: '#2D142C', via: '#801336', to: '#C72C41', angle: 135 },
];

export function findGradient(id: unknown): GradientPreset | undefined {
  return GRADIENTS.find((gradient) => gradient.id === id);
}
