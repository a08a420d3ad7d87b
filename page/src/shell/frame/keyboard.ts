// The page-wide key handler: hide, style undo/redo, card navigation and the action table
// (where a plain G opens the gallery, as its tooltip and the shortcut list say).
import { useEffect, useRef } from 'react';
import { bridge } from '../host/bridge';
import type { Exports } from '../export/exports';
import { comboHasCommandModifier, comboOf, findAction, type ShortcutActionId } from './keys';
import type { StudioModel } from '../studio';

export function isTypingTarget(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  if (!el || !el.tagName) return false;
  return el.tagName === 'INPUT' || el.tagName === 'TEXTAREA' || el.tagName === 'SELECT' || el.isContentEditable;
}

// Focused controls of these roles move or change with the arrow keys themselves.
const ARROW_ROLES = new Set(['slider', 'tab', 'radio', 'option', 'menuitem', 'menuitemradio', 'menuitemcheckbox', 'spinbutton', 'scrollbar', 'treeitem']);

/** Whether the focused element uses the arrow keys, so they are no deck keys. */
export function handlesArrows(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  return !!el?.getAttribute && ARROW_ROLES.has(el.getAttribute('role') ?? '');
}

export function useKeyboard(studio: StudioModel, exports: Exports, runAction: (id: ShortcutActionId) => void) {
  const now = useRef({ studio, exports, runAction });
  now.current = { studio, exports, runAction };

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const { studio: s } = now.current;
      // A focused control that handled the key (a slider step, a tab move) keeps it.
      if (e.isComposing || e.keyCode === 229 || e.defaultPrevented) return;
      if (s.galleryOpen || s.prefsDialog.open || s.aiDialog.open) return;
      const typing = isTypingTarget(e.target);
      const command = e.metaKey || e.ctrlKey;
      const code = e.code;
      const act = (run: () => void) => {
        e.preventDefault();
        run();
      };
      if (command && code === 'KeyW' && !e.shiftKey && !e.altKey) return act(() => void bridge.hideWindow());
      if (!typing && command && e.shiftKey && code === 'KeyZ') return act(s.redo);
      if (!typing && command && code === 'KeyZ' && !e.shiftKey && !e.altKey) return act(s.undo);
      if (!typing && s.deck.length > 1) {
        const arrowsFree = !handlesArrows(e.target);
        if (arrowsFree && e.key === 'ArrowLeft') return act(() => s.selectCard(Math.max(0, s.shownIndex - 1)));
        if (arrowsFree && e.key === 'ArrowRight') return act(() => s.selectCard(Math.min(s.deck.length - 1, s.shownIndex + 1)));
        const digit = /^Digit([1-9])$/.exec(code);
        if (digit && !command && !e.altKey) {
          const index = Number(digit[1]) - 1;
          if (index < s.deck.length) act(() => s.selectCard(index));
          return;
        }
      }
      const combo = comboOf(e, s.apple);
      if (!combo) return;
      const action = findAction(combo, s.overrides);
      if (!action || (typing && !comboHasCommandModifier(combo))) return;
      act(() => now.current.runAction(action.id));
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
}
