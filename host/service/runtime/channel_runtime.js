// window.pavuRuntime in the studio window: Studio calls and page events over QWebChannel.
// Runs after qwebchannel.js, before the page's own scripts.
(() => {
  'use strict';
  if (window.pavuRuntime || !window.qt || !qt.webChannelTransport) return;
  const pending = new Map();
  let hiddenReleaseMs = 0;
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
      hiddenReleaseMs = Number(b.hiddenReleaseMs) || 0;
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

  // The page restored its session and drew its card: the window shows it and sends what it
  // held back. Answers whether the page came back after a crash.
  const ready = () => bridge.then((b) => new Promise((resolve) => b.pageReady(resolve)));

  function on(name, handler) {
    if (!handlers.has(name)) handlers.set(name, new Set());
    handlers.get(name).add(handler);
    return () => handlers.get(name).delete(handler);
  }

  // The header that carries --app-region:drag moves the frameless window once the pointer
  // travels a few pixels with the button held, and a double-click maximises or restores it.
  // Moving only after some travel leaves plain clicks with the page, so double-clicks count.
  const inDragRegion = (e) => {
    const el = e.target instanceof Element ? e.target : e.target && e.target.parentElement;
    return !!el && getComputedStyle(el).getPropertyValue('--app-region').trim() === 'drag';
  };
  let press = null;
  document.addEventListener(
    'mousedown',
    (e) => {
      press = e.button === 0 && inDragRegion(e) ? { x: e.screenX, y: e.screenY } : null;
      if (press) e.preventDefault();
    },
    true,
  );
  document.addEventListener(
    'mousemove',
    (e) => {
      if (!press) return;
      if (!(e.buttons & 1)) press = null;
      else if (Math.abs(e.screenX - press.x) + Math.abs(e.screenY - press.y) >= 4) {
        press = null;
        bridge.then((b) => b.startDrag());
      }
    },
    true,
  );
  document.addEventListener('mouseup', () => (press = null), true);
  document.addEventListener(
    'dblclick',
    (e) => {
      if (e.button === 0 && inDragRegion(e)) bridge.then((b) => b.toggleMaximize());
    },
    true,
  );

  // Where the window system moves the window through its own hit test, it is told where the
  // drag region lies whenever the layout may have changed.
  bridge.then((b) => {
    if (!b.reportsDragRegion) return;
    let queued = false;
    let last = '';
    const send = () => {
      queued = false;
      const region = { drag: [], noDrag: [] };
      for (const el of document.querySelectorAll('[style*="--app-region"]')) {
        const r = el.getBoundingClientRect();
        if (!r.width || !r.height) continue;
        const kind = getComputedStyle(el).getPropertyValue('--app-region').trim() === 'drag' ? 'drag' : 'noDrag';
        region[kind].push([r.left, r.top, r.width, r.height].map(Math.round));
      }
      const text = JSON.stringify(region);
      if (text !== last) b.setDragRegion((last = text));
    };
    const queue = () => {
      if (!queued) (queued = true), requestAnimationFrame(send);
    };
    new MutationObserver(queue).observe(document, {
      subtree: true,
      childList: true,
      attributes: true,
      attributeFilter: ['style', 'class'],
    });
    addEventListener('resize', queue);
    queue();
  });

  Object.defineProperty(window, 'pavuRuntime', {
    value: Object.freeze({
      call,
      on,
      ready,
      get hiddenReleaseMs() {
        return hiddenReleaseMs;
      },
    }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
