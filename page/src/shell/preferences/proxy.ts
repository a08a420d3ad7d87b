// The proxy field accepts `scheme://[user[:password]@]host[:port][/]` with a scheme the
// host's HTTP client can use; empty means the system proxy. The host keeps the password
// in the credential store and shows it as "••••"; that form saved back keeps it.

export const PROXY_SCHEMES = ['http', 'https', 'socks4', 'socks4a', 'socks5', 'socks5h'] as const;

export const PROXY_FORMAT_ERROR = `代理地址格式应为 协议://[用户名:密码@]主机:端口（如 http://127.0.0.1:7890），协议可用 ${PROXY_SCHEMES.join(' / ')}`;

// user info: anything but blanks, "/" and "@" (write "@" in a password as %40);
// host: a name of letters, digits, dots and hyphens, an IPv4 address, or an IPv6 address in brackets.
const PROXY = /^([a-z][a-z0-9]*):\/\/(?:[^\s/@:]+(?::[^\s/@]*)?@)?(\[[0-9a-f:.]+\]|[a-z0-9](?:[a-z0-9.-]*[a-z0-9])?)(?::(\d{1,5}))?\/?$/i;

/** The error text for a proxy value, or '' when it can be saved (after trimming). */
export function proxyError(value: string): string {
  const v = value.trim();
  if (!v) return '';
  const m = PROXY.exec(v);
  if (!m || !(PROXY_SCHEMES as readonly string[]).includes(m[1].toLowerCase())) return PROXY_FORMAT_ERROR;
  const port = m[3] === undefined ? 1 : Number(m[3]);
  if (port < 1 || port > 65535) return '代理端口应在 1–65535 之间';
  return '';
}
