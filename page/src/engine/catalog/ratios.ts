export interface CanvasRatio {
  id: string;
  name: string;
  platformHint: string;
  width: number;
  /** Absent for the long format, which grows with the text. */
  height?: number;
  minHeight: number;
}

export const RATIOS: readonly CanvasRatio[] = [
  { id: '3:4', name: '3:4 竖版', platformHint: '小红书 / 微信', width: 1080, height: 1440, minHeight: 1440 },
  { id: '4:5', name: '4:5 经典', platformHint: 'Ins / 豆瓣', width: 1080, height: 1350, minHeight: 1350 },
  { id: '1:1', name: '1:1 方图', platformHint: 'X / 朋友圈', width: 1080, height: 1080, minHeight: 1080 },
  { id: '16:9', name: '16:9 横图', platformHint: 'X / 公众号头图', width: 1600, height: 900, minHeight: 900 },
  { id: 'auto', name: '自适应长图', platformHint: '长文摘录不截断', width: 1080, minHeight: 1350 },
];

export function isRatioId(id: unknown): id is string {
  return typeof id === 'string' && RATIOS.some((ratio) => ratio.id === id);
}

/** Unknown ids fall back to the first ratio. */
export function findRatio(id: unknown): CanvasRatio {
  return RATIOS.find((ratio) => ratio.id === id) ?? RATIOS[0];
}
