// Byte counts as the update progress shows them.

const oneDecimal = (n: number) => (n >= 100 ? String(Math.round(n)) : n.toFixed(1));

export function formatBytes(bytes: unknown): string {
  const n = typeof bytes === 'number' ? bytes : Number.NaN;
  if (!Number.isFinite(n) || n <= 0) return '0 B';
  if (n < 1024) return `${Math.round(n)} B`;
  const kib = n / 1024;
  if (kib < 1024) return `${oneDecimal(kib)} KB`;
  return `${oneDecimal(kib / 1024)} MB`;
}
