// window.pavuRuntime in browser mode: Studio calls over HTTP and page events as
// server-sent events. The token comes from the page's address. `browser` tells the page
// that exports go to the person at the browser, not to the host's desktop.
(() => {
  'use strict';
  if (window.pavuRuntime) return;
  const token = (() => {
    const fromUrl = new URLSearchParams(location.search).get('token');
    try {
      if (fromUrl) sessionStorage.setItem('pavu_token', fromUrl);
      return fromUrl || sessionStorage.getItem('pavu_token') || '';
    } catch {
      return fromUrl || '';
    }
  })();

  const headers = { Authorization: 'Bearer ' + token, 'Content-Type': 'application/json' };
  const idPrefix = Math.random().toString(36).slice(2);
  let lastId = 0;

  // Aborting the signal abandons the call on the host too: a browser keeps an abandoned
  // response's connection open to reuse it, so the host is told by name.
  async function call(method, args = [], options = {}) {
    const signal = options && options.signal;
    const id = idPrefix + '-' + ++lastId;
    const onAbort = () => {
      fetch('/api/cancel', { method: 'POST', headers, body: JSON.stringify({ id }), keepalive: true }).catch(() => {});
    };
    if (signal) signal.addEventListener('abort', onAbort, { once: true });
    try {
      return await send(method, args, id, signal);
    } finally {
      if (signal) signal.removeEventListener('abort', onAbort);
    }
  }

  async function send(method, args, id, signal) {
    const res = await fetch('/api/call', {
      method: 'POST',
      headers,
      body: JSON.stringify({ method: String(method), args: args == null ? [] : args, id }),
      signal,
    });
    if (!res.ok) throw new Error('HTTP ' + res.status);
    const answer = await res.json();
    if (answer && typeof answer.error === 'string') throw new Error(answer.error);
    return answer ? answer.result : undefined;
  }

  let source = null;
  const handlers = new Map();
  function on(name, handler) {
    if (!source) source = new EventSource('/api/events?token=' + encodeURIComponent(token));
    if (!handlers.has(name)) {
      handlers.set(name, new Set());
      source.addEventListener(name, (e) => {
        let value;
        try {
          value = JSON.parse(e.data);
        } catch {
          value = e.data;
        }
        for (const h of [...handlers.get(name)]) {
          try {
            h(value);
          } catch (err) {
            console.error(err);
          }
        }
      });
    }
    handlers.get(name).add(handler);
    return () => handlers.get(name).delete(handler);
  }

  Object.defineProperty(window, 'pavuRuntime', {
    value: Object.freeze({ call, on, browser: true }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
