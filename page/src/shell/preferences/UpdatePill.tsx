// The header's update pill and its details popover.
import * as Popover from '@radix-ui/react-popover';
import { Loader2 } from 'lucide-react';
import { useStudio } from '../studio';
import { ReleaseNotes } from './ReleaseNotes';
import { UpdateProgress } from './UpdateProgress';
import { pillOf, type Pill } from './update-view';
import './preferences.css';

const FACE = {
  ready: (v: string) => `重启更新 v${v}`,
  available: (v: string) => `发现 v${v}`,
};
const TIP = {
  ready: (v: string) => `Pavu v${v} 已准备就绪，点击查看详情或重启更新`,
  downloading: (v: string) => `正在后台静默下载 Pavu v${v}`,
  available: (v: string) => `发现新版本 Pavu v${v}`,
};
const BADGE = { ready: '已就绪', downloading: '后台下载中', available: '新版本' };

export function UpdatePill() {
  const s = useStudio();
  const pill = pillOf(s.updates.view, s.updates.dismissedKey);
  // The popover lives inside: it closes with the pill.
  return pill ? <PillPopover pill={pill} /> : null;
}

function PillPopover({ pill }: { pill: Pill }) {
  const s = useStudio();
  const { view, install, skip, relaunch, dismiss } = s.updates;
  const { phase, latest } = pill;
  const percent = view.progress?.percent ?? 0;
  return (
    <Popover.Root>
      <Popover.Trigger asChild>
        <button className={`update-pill pill-${phase}`} title={TIP[phase](latest)} data-testid="update-pill">
          {phase === 'downloading' ? <Loader2 size={13} className="spin" /> : <span className="pill-dot" aria-hidden />}
          {phase === 'downloading' ? `更新中 ${percent}%` : FACE[phase](latest)}
        </button>
      </Popover.Trigger>
      <Popover.Portal>
        <Popover.Content className="popover up-popover" align="end" sideOffset={8} aria-label={`Pavu v${latest} 更新详情`} data-testid="update-popover">
          <div className="up-pop-head">
            <span className="up-pop-title">Pavu v{latest}</span>
            <span className={`pf-badge badge-${phase}`}>{BADGE[phase]}</span>
          </div>
          {view.info?.date && <div className="up-pop-date">发布于 {view.info.date}</div>}
          <div className="notes-box small">
            <ReleaseNotes notes={view.info?.notes ?? ''} />
          </div>
          {phase === 'downloading' && (
            <>
              <p className="up-line">正在下载增量更新包…</p>
              <UpdateProgress progress={view.progress} least={5} />
            </>
          )}
          {phase === 'ready' && <p className="up-line ok">更新包已通过 Ed25519 签名校验；若暂不重启，下次退出 Pavu 时也会自动完成升级。</p>}
          <div className="up-pop-actions">
            {phase === 'ready' && (
              <>
                <button type="button" className="btn btn-ghost sm" onClick={() => dismiss(pill.key)}>稍后</button>
                <button type="button" className="btn btn-primary sm" onClick={relaunch}>立即重启更新</button>
              </>
            )}
            {phase === 'available' && (
              <>
                <Popover.Close asChild>
                  <button type="button" className="btn btn-ghost sm" onClick={() => void skip(latest)}>跳过此版本</button>
                </Popover.Close>
                <button type="button" className="btn btn-ghost sm" onClick={() => dismiss(pill.key)}>稍后</button>
                <button type="button" className="btn btn-primary sm" onClick={() => void install()}>下载并更新</button>
              </>
            )}
            {phase === 'downloading' && (
              <Popover.Close asChild>
                <button type="button" className="btn btn-soft sm">后台继续下载</button>
              </Popover.Close>
            )}
          </div>
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );
}
