// What the page knows about the system it runs on.

function platformString(): string {
  if (typeof navigator === 'undefined') return '';
  return navigator.platform || '';
}

/** Apple systems use ⌘ as the command modifier. */
export function isApplePlatform(platform = platformString(), userAgent = typeof navigator === 'undefined' ? '' : navigator.userAgent): boolean {
  return /mac|iphone|ipad|ipod/i.test(platform || userAgent || '');
}

/** The platform the host would report, guessed when there is no host. */
export function guessedHostPlatform(platform = platformString()): string {
  return /win/i.test(platform) ? 'windows' : 'darwin';
}
