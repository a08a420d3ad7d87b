import * as Popover from '@radix-ui/react-popover';
import { Check, Loader2 } from 'lucide-react';
import { useState, type ReactElement } from 'react';
import { fontStack } from '../../engine/fonts';
import { useStudio } from '../studio';

const MIN = 0.75;
const MAX = 1.45;
const STEP = 0.05;
const clampScale = (v: number) => Math.min(MAX, Math.max(MIN, Math.round(v * 100) / 100));

export function FontPopover({ children, loadingId }: { children: ReactElement; loadingId: string | null }) {
  const s = useStudio();
  const [open, setOpen] = useState(false);
  const [scope, setScope] = useState<'all' | 'one'>('all');
  const count = s.deck.length;
  const n = s.shownIndex + 1;
  const scale = s.prefs.typography.fontScale;
  const current = scope === 'one' ? s.activeFont.id : s.prefs.fontId;
  return (
    <Popover.Root
      open={open}
      onOpenChange={(o) => {
        setOpen(o);
        if (o) setScope(s.cardOwnFont ? 'one' : 'all');
      }}
    >
      <Popover.Trigger asChild>{children}</Popover.Trigger>
      <Popover.Portal>
        <Popover.Content className="popover font-popover" side="top" align="start" sideOffset={8}>
          <div className="popover-title">快捷切换字体</div>
          {count > 1 && (
            <div className="segmented">
              <button className={scope === 'all' ? 'on' : ''} onClick={() => setScope('all')}>应用全部 {count} 张</button>
              <button className={scope === 'one' ? 'on' : ''} onClick={() => setScope('one')}>仅修改第 {n} 张</button>
            </div>
          )}
          {s.cardOwnFont && (
            <button className="link" onClick={() => s.clearCardFont(s.shownIndex)}>恢复统一字体</button>
          )}
          <div className="size-row">
            <span>字号</span>
            <button className="icon-btn sm" onClick={() => s.setTypography({ fontScale: clampScale(scale - STEP) })} disabled={scale <= MIN}>A-</button>
            <input
              type="range"
              min={MIN}
              max={MAX}
              step={STEP}
              value={scale}
              aria-label="字号"
              onChange={(e) => s.setTypography({ fontScale: clampScale(Number(e.target.value)) })}
            />
            <button className="icon-btn sm" onClick={() => s.setTypography({ fontScale: clampScale(scale + STEP) })} disabled={scale >= MAX}>A+</button>
            <span className="mono">{Math.round(scale * 100)}%</span>
          </div>
          <FontList
            currentId={current}
            loadingId={loadingId}
            onChoose={(id) => {
              if (count > 1 && scope === 'one') s.fontForCard(s.shownIndex, id);
              else s.fontForAll(id);
              setOpen(false);
            }}
          />
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );
}

export function FontList({ currentId, loadingId, onChoose }: { currentId: string; loadingId?: string | null; onChoose: (id: string) => void }) {
  const s = useStudio();
  return (
    <div className="font-list" role="listbox">
      {s.fonts.map((f) => (
        <button key={f.id} className={f.id === currentId ? 'font-row on' : 'font-row'} role="option" aria-selected={f.id === currentId} onClick={() => onChoose(f.id)}>
          <span className="font-glyph" style={{ fontFamily: fontStack(f) }}>永</span>
          <span className="font-name">{f.name}</span>
          <span className="font-tag">{f.tag}</span>
          {loadingId === f.id ? <Loader2 size={14} className="spin" /> : f.id === currentId ? <Check size={14} /> : null}
        </button>
      ))}
    </div>
  );
}
