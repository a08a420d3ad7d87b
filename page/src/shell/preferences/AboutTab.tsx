// The product, its online updates by phase, and the maker's area: images, links, name.
import { ExternalLink } from 'lucide-react';
import logo from '../../assets/logo.svg?inline';
import coffee from '../../assets/support-coffee.svg?inline';
import share from '../../assets/support-share.svg?inline';
import { useStudio } from '../studio';
import { downloadPageOf, MAKER_NAME, makerLinksOf, openLink } from './links';
import { Group, Row, Toggle } from './parts';
import { ReleaseNotes } from './ReleaseNotes';
import { UpdateProgress } from './UpdateProgress';
import { UPDATES_OFF_NOTE } from './update-view';
import { usePreferenceActions } from './use-preference-actions';

export function AboutTab() {
  const s = useStudio();
  const { saveSetting } = usePreferenceActions();
  const { view } = s.updates;
  const latest = view.info?.latestVersion;
  const autoCheck = s.settings.autoCheckUpdate !== false;
  const updatesOn = s.appInfo.updaterEnabled;
  const downloadPage = downloadPageOf(s.appInfo);
  const links = makerLinksOf(s.appInfo);

  return (
    <div className="pf-tab">
      <div className="about-hero">
        <img src={logo} alt="" width={52} height={52} />
        <div>
          <div className="about-name">
            Pavu <span className="version-chip">v{s.appInfo.version}</span>
          </div>
          <p className="about-line">选中任意文字，快捷键一键生成高颜值文字海报与小红书图文卡片组图。</p>
        </div>
      </div>

      <Group title="在线自动更新" description="通过 GitHub Releases 拉取经过 Ed25519 签名验证的增量/全量更新包。" aside={<UpdateActions />}>
        <div className="up-state" data-testid="update-state" data-phase={view.phase}>
          {view.phase === 'downloading' && (
            <>
              <p className="up-line">正在下载并校验更新包…</p>
              <UpdateProgress progress={view.progress} least={4} />
            </>
          )}
          {view.phase === 'latest' && <p className="up-line ok">✓ 当前已是最新版本 v{view.info?.currentVersion || s.appInfo.version}</p>}
          {view.phase === 'ready' && latest && (
            <p className="up-line ok">✓ v{latest} 已静默下载并完成签名校验；点击立即重启，或下次退出 Pavu 时自动完成升级。</p>
          )}
          {(view.phase === 'available' || view.phase === 'ready') && view.info?.notes && (
            <div className="notes-box">
              <ReleaseNotes notes={view.info.notes} />
            </div>
          )}
          {view.phase === 'error' && view.error && (
            <div className="up-error" role="alert">
              <span>{view.failed === 'install' ? '安装更新失败' : '检查更新失败'}：{view.error}</span>
              {downloadPage && (
                <button type="button" className="link" title={downloadPage} onClick={() => void openLink(downloadPage)}>
                  前往官网手动下载
                </button>
              )}
            </div>
          )}
        </div>
        <Row title="自动后台检查新版本" description={updatesOn ? undefined : UPDATES_OFF_NOTE}>
          <Toggle
            label="自动后台检查新版本"
            checked={autoCheck}
            disabled={!updatesOn}
            onChange={(on) => void saveSetting({ autoCheckUpdate: on })}
          />
        </Row>
        <Row title="静默自动下载更新（退出或重启时生效）">
          <Toggle
            label="静默自动下载更新（退出或重启时生效）"
            checked={s.settings.autoDownloadUpdate !== false}
            disabled={!updatesOn || !autoCheck}
            onChange={(on) => void saveSetting({ autoDownloadUpdate: on })}
          />
        </Row>
      </Group>

      <Group title="赞赏与支持" description="Pavu 由独立开发者利用业余时间打磨。如果它帮你省下了排版的时间，欢迎用你喜欢的方式支持它。">
        <div className="about-support" data-testid="about-support">
          <figure className="support-tile">
            <img src={coffee} alt="" />
            <figcaption>
              <b>请作者喝杯咖啡</b>
              <span>每一份赞赏都会变成新的主题、字体与更稳的导出。</span>
            </figcaption>
          </figure>
          <figure className="support-tile">
            <img src={share} alt="" />
            <figcaption>
              <b>分享你的作品</b>
              <span>把用 Pavu 做的海报发给朋友，就是最好的推荐。</span>
            </figcaption>
          </figure>
        </div>
      </Group>

      <div className="about-maker">
        {links.length > 0 && (
          <div className="about-links" data-testid="maker-links">
            {links.map((l) => (
              <button key={l.url} type="button" className="btn btn-soft sm" title={l.url} onClick={() => void openLink(l.url)}>
                {l.label}
                <ExternalLink size={12} />
              </button>
            ))}
          </div>
        )}
        <p className="about-maker-name">
          <img src={logo} alt="" width={16} height={16} /> 由 {MAKER_NAME} 用心打造 · 感谢每一位使用与赞赏的朋友
        </p>
      </div>
    </div>
  );
}

function UpdateActions() {
  const s = useStudio();
  const { view, check, install, skip, relaunch } = s.updates;
  const latest = view.info?.latestVersion;
  if (view.phase === 'available') {
    return (
      <div className="up-actions">
        {latest && (
          <button type="button" className="btn btn-ghost sm" onClick={() => void skip(latest)}>跳过此版本</button>
        )}
        <button type="button" className="btn btn-primary sm" onClick={() => void install()}>下载并更新到 v{latest}</button>
      </div>
    );
  }
  if (view.phase === 'ready') {
    return (
      <div className="up-actions">
        <button type="button" className="btn btn-primary sm" onClick={relaunch}>立即重启完成更新</button>
      </div>
    );
  }
  const busy = view.phase === 'checking' || view.phase === 'downloading';
  const label = view.phase === 'checking' ? '正在检查…' : view.phase === 'downloading' ? `下载中 ${view.progress?.percent ?? 0}%` : '检查更新';
  return (
    <div className="up-actions">
      <button type="button" className="btn btn-soft sm" disabled={busy} onClick={() => void check()}>{label}</button>
    </div>
  );
}
