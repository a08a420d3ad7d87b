// Version order for the greeting after an upgrade.

/** The numeric parts of a version, or null when it is not a valid one. */
export function versionParts(text: string): number[] | null {
  const core = text.trim().replace(/^[vV]/, '').split('-')[0];
  const parts = core.split('.');
  if (parts.length < 2 || parts.length > 3 || !parts.every((p) => /^\d+$/.test(p))) return null;
  const nums = parts.map(Number);
  if (nums.length === 2) nums.push(0);
  return nums;
}

/** Whether `a` is newer than `b`; an invalid version is never newer nor older. */
export function isNewerVersion(a: string, b: string): boolean {
  const pa = versionParts(a);
  const pb = versionParts(b);
  if (!pa || !pb) return false;
  for (let i = 0; i < 3; i++) {
    if (pa[i] !== pb[i]) return pa[i] > pb[i];
  }
  return false;
}
