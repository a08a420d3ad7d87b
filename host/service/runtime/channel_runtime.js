// window.pavuRuntime in the studio window: Studio calls and page events over QWebChannel.
// Runs after qwebchannel.js, before the page's own scripts.
(() => {
  'use strict';
  if (window.pavuRuntime || !window.qt || !qt.webChannelTransport) return;
  const pending = new Map();
  const handlers = new Map();
  let nextId = 0;

  const bridge = new Promise((resolve) => {
    new QWebChannel(qt.webChannelTransport, (channel) => {
      const b = channel.objects.pavuBridge;
      b.reply.connect((id, ok, payload) => {
        const p = pending.get(id);
        if (!p) return;
        pending.delete(id);
        if (!ok) return p.reject(new Error(payload));
        let value;
        try {
          value = JSON.parse(payload);
        } catch (e) {
          return p.reject(new Error('bad answer from the host: ' + e.message));
        }
        p.resolve(value);
      });
      b.event.connect((name, payload) => {
        const set = handlers.get(name);
        if (!set) return;
        let value;
        try {
          value = JSON.parse(payload);
        } catch {
          value = payload;
        }
        for (const h of [...set]) {
          try {
            h(value);
          } catch (e) {
            console.error(e);
          }
        }
      });
      resolve(b);
    });
  });

  const abortError = (signal) =>
    signal.reason instanceof Error ? signal.reason : new DOMException('The call was abandoned', 'AbortError');

  // call(method, args, { signal }): aborting the signal abandons the call on the host too.
  function call(method, args = [], options = {}) {
    const signal = options && options.signal;
    return new Promise((resolve, reject) => {
      if (signal && signal.aborted) return reject(abortError(signal));
      const id = ++nextId;
      const onAbort = () => {
        if (!pending.delete(id)) return;
        bridge.then((b) => b.cancel(id));
        reject(abortError(signal));
      };
      const done = () => signal && signal.removeEventListener('abort', onAbort);
      pending.set(id, {
        resolve: (v) => (done(), resolve(v)),
        reject: (e) => (done(), reject(e)),
      });
      if (signal) signal.addEventListener('abort', onAbort, { once: true });
      bridge.then((b) => {
        if (pending.has(id)) b.call(id, String(method), JSON.stringify(args == null ? [] : args));
      });
    });
  }

  function on(name, handler) {
    if (!handlers.has(name)) handlers.set(name, new Set());
    handlers.get(name).add(handler);
    return () => handlers.get(name).delete(handler);
  }

  // The header that carries --app-region:drag moves the frameless window.
  document.addEventListener(
    'mousedown',
    (e) => {
      if (e.button !== 0) return;
      const el = e.target instanceof Element ? e.target : e.target && e.target.parentElement;
      if (!el || getComputedStyle(el).getPropertyValue('--app-region').trim() !== 'drag') return;
      e.preventDefault();
      bridge.then((b) => (e.detail === 2 ? b.toggleMaximize() : b.startDrag()));
    },
    true,
  );

  Object.defineProperty(window, 'pavuRuntime', {
    value: Object.freeze({ call, on }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
