// How long the studio waits, hidden, before its page is discarded: the choices in 通用设置.
export const DISCARD_CHOICES = [
  { value: '1', label: '1 分钟' },
  { value: '5', label: '5 分钟' },
  { value: '15', label: '15 分钟' },
  { value: '60', label: '1 小时' },
  { value: '0', label: '从不' },
] as const;
type DiscardChoice = (typeof DISCARD_CHOICES)[number]['value'];
export const DEFAULT_DISCARD_MINUTES = 5;

/** The stored minutes as one of the choices: any other value shows the nearest longer one, or the longest. */
export function discardChoice(minutes: unknown): DiscardChoice {
  const m = typeof minutes === 'number' && Number.isFinite(minutes) && minutes >= 0 ? Math.round(minutes) : DEFAULT_DISCARD_MINUTES;
  if (m === 0) return '0';
  return DISCARD_CHOICES.find((c) => c.value !== '0' && Number(c.value) >= m)?.value ?? '60';
}
