// Start-up, dock, background updates, capture permission, export defaults and the proxy.
import { FolderOpen } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import type { ExportFormat } from '../../engine/prefs';
import { bridge } from '../host/bridge';
import { useStudio } from '../studio';
import { toast } from '../frame/toast';
import { Group, Row, Segmented, Toggle } from './parts';
import { DISCARD_CHOICES, discardChoice } from './discard';
import { proxyError } from './proxy';
import { UPDATES_OFF_NOTE } from './update-view';
import { usePreferenceActions } from './use-preference-actions';

const DOCK_MODES = [
  { value: 'auto', label: '打开窗口时', description: '工作室打开时显示在程序坞并支持 ⌘+Tab 切换，关闭窗口后隐藏到菜单栏。', toast: '程序坞图标已设为仅打开窗口时显示' },
  { value: 'always', label: '始终显示', description: '常驻程序坞与顶部菜单栏，关闭工作室窗口后图标仍保留在程序坞。', toast: '程序坞图标已设为始终显示' },
  { value: 'never', label: '仅菜单栏', description: '纯菜单栏模式，全程不在程序坞与 ⌘+Tab 切换器中显示。', toast: '已切换为纯菜单栏模式' },
] as const;
type DockMode = (typeof DOCK_MODES)[number]['value'];

const BROWSER_MODE_NOTE =
  'Pavu 运行在另一台电脑或没有桌面的环境中：图片由本浏览器下载，复制写入本浏览器的剪贴板。开机自动启动、全局划词快捷键和在访达中显示只在 Pavu 桌面窗口中可用。';

const FORMATS: readonly { value: ExportFormat; label: string }[] = [
  { value: 'png', label: 'PNG' },
  { value: 'jpeg', label: 'JPEG' },
  { value: 'webp', label: 'WEBP' },
];

export function GeneralTab() {
  const s = useStudio();
  const { toggleOpenAtLogin, saveSetting } = usePreferenceActions();
  const { settings, appInfo, status, browserMode } = s;
  const dockMode: DockMode = settings.dockMode === 'always' || settings.dockMode === 'never' ? settings.dockMode : 'auto';
  const dock = DOCK_MODES.find((m) => m.value === dockMode)!;
  const autoCheck = settings.autoCheckUpdate !== false;
  const updatesOn = appInfo.updaterEnabled;
  const exportDir = (settings.exportDir ?? '').trim();
  const shownDir = exportDir || appInfo.defaultExportDir || '系统下载目录';

  const chooseFolder = async () => {
    try {
      const dir = await bridge.chooseExportDir();
      if (!dir) return;
      await saveSetting({ exportDir: dir });
      toast.show('默认保存位置已更新', 'success');
    } catch {
      toast.show('设置默认保存位置失败，请重试', 'error');
    }
  };

  const openFolder = () =>
    bridge.openFolder(exportDir || appInfo.defaultExportDir || '').catch((e) => {
      const why = (e as Error)?.message;
      toast.show(why ? `无法打开导出目录：${why}` : '无法打开导出目录', 'error');
    });

  return (
    <div className="pf-tab">
      <Group title="系统与启动">
        {browserMode ? (
          <Row title="浏览器模式" description={BROWSER_MODE_NOTE} />
        ) : (
          <Row title="开机自动启动 Pavu" description="驻留顶部菜单栏，随时随地按下快捷键划词做海报。">
            <Toggle label="开机自动启动 Pavu" checked={appInfo.openAtLogin} onChange={(on) => void toggleOpenAtLogin(on)} />
          </Row>
        )}
        {!browserMode && appInfo.platform === 'darwin' && (
          <Row title="程序坞（Dock）图标" description={dock.description}>
            <Segmented
              label="程序坞（Dock）图标"
              value={dockMode}
              options={DOCK_MODES}
              onChange={(mode) => {
                if (mode === dockMode) return;
                void saveSetting({ dockMode: mode });
                toast.show(DOCK_MODES.find((m) => m.value === mode)!.toast, 'success');
              }}
            />
          </Row>
        )}
        {!browserMode && (
          <Row title="隐藏后释放内存" description="工作室隐藏到托盘一段时间后释放页面占用的内存；再次打开时恢复正在编辑的内容。">
            <Segmented
              label="隐藏后释放内存"
              value={discardChoice(settings.discardAfterMinutes)}
              options={DISCARD_CHOICES}
              onChange={(v) => void saveSetting({ discardAfterMinutes: Number(v) })}
            />
          </Row>
        )}
        <Row
          title="自动后台检查更新"
          description={updatesOn ? '启动后与每 4 小时静默巡检经过 Ed25519 数字签名的官方版本清单。' : UPDATES_OFF_NOTE}
        >
          <Toggle
            label="自动后台检查更新"
            checked={autoCheck}
            disabled={!updatesOn}
            onChange={(on) => void saveSetting({ autoCheckUpdate: on })}
          />
        </Row>
        <Row title="静默自动下载更新" description="发现新版本后在后台静默下载增量包，不打扰创作；下次退出或点击重启时生效。">
          <Toggle
            label="静默自动下载更新"
            checked={settings.autoDownloadUpdate !== false}
            disabled={!updatesOn || !autoCheck}
            onChange={(on) => void saveSetting({ autoDownloadUpdate: on })}
          />
        </Row>
        {status && !browserMode && <PermissionRow trusted={status.trusted} grant={s.grantAccess} />}
      </Group>

      <Group title="导出与网络">
        <Row title="默认下载图片格式" description="PNG 清晰无损（推荐文字海报）；JPEG / WEBP 体积更小。">
          <Segmented
            label="默认下载图片格式"
            value={s.prefs.typography.exportFormat}
            options={FORMATS}
            onChange={(exportFormat) => s.setTypography({ exportFormat })}
          />
        </Row>
        <Row
          title="默认保存位置"
          description={browserMode ? '运行 Pavu 的电脑上的目录；开启下方开关后，下载的图片也写入这里。' : '单图下载与批量导出文件夹的默认保存目录。'}
          below={
            <div className="pf-folder">
              <FolderOpen size={15} />
              <span className="pf-folder-path" title={shownDir} data-testid="export-dir">{shownDir}</span>
              {!browserMode && (
                <>
                  <button type="button" className="btn btn-soft sm" onClick={() => void chooseFolder()}>选择文件夹</button>
                  <button type="button" className="btn btn-soft sm" onClick={() => void openFolder()}>打开</button>
                </>
              )}
              {exportDir && (
                <button
                  type="button"
                  className="btn btn-ghost sm"
                  onClick={() => {
                    void saveSetting({ exportDir: '' });
                    toast.show('已恢复为系统下载目录', 'info');
                  }}
                >
                  恢复默认
                </button>
              )}
            </div>
          }
        />
        <Row
          title={browserMode ? '下载时同时保存到默认位置' : '直接保存到默认位置（跳过确认弹窗）'}
          description={
            browserMode
              ? '图片照常由浏览器下载；开启后 Pavu 也把它们写入上方目录，若重名会自动编号避免覆盖。'
              : '开启后，点击「下载」或「全部导出」将直接写入上方目录，不再每次弹出确认框；若重名会自动编号避免覆盖。'
          }
        >
          <Toggle label="直接保存到默认位置" checked={settings.autoSaveToDefault === true} onChange={(on) => void saveSetting({ autoSaveToDefault: on })} />
        </Row>
        {!browserMode && (
          <Row title="导出完成后自动在访达中显示" description="单图保存或批量导出文件夹后，自动打开访达并高亮选中结果，方便直接拖拽发帖。">
            <Toggle label="导出完成后自动在访达中显示" checked={settings.autoRevealExport === true} onChange={(on) => void saveSetting({ autoRevealExport: on })} />
          </Row>
        )}
        <ProxyRow
          stored={settings.proxy ?? ''}
          save={async (proxy) => (await saveSetting({ proxy }, { refusable: true })).proxy ?? ''}
        />
      </Group>
    </div>
  );
}

function PermissionRow({ trusted, grant }: { trusted: boolean; grant: () => Promise<void> }) {
  const [waiting, setWaiting] = useState(false);
  return (
    <Row
      title="辅助功能划词权限"
      description={trusted ? '已授权，可读取其他 App 当前选中的文本内容。' : '未授权时无法跨应用抓取划词内容，请授权 Pavu。'}
    >
      {trusted ? (
        <span className="pf-badge ok">已开启</span>
      ) : (
        <button
          type="button"
          className="btn btn-soft sm"
          disabled={waiting}
          onClick={async () => {
            setWaiting(true);
            await grant();
            setWaiting(false);
          }}
        >
          {waiting ? '等待授权…' : '去开启权限'}
        </button>
      )}
    </Row>
  );
}

/** `save` gives the proxy as stored (a password shows as ••••) or the host's refusal. */
function ProxyRow({ stored, save }: { stored: string; save: (proxy: string) => Promise<string> }) {
  const [value, setValue] = useState(stored);
  const [error, setError] = useState('');
  const errorLine = useRef<HTMLParagraphElement>(null);
  useEffect(() => {
    setValue(stored);
    setError('');
  }, [stored]);
  // The row sits at the foot of a scrolling tab: bring the message into sight.
  useEffect(() => {
    if (error) errorLine.current?.scrollIntoView({ block: 'nearest' });
  }, [error]);

  const submit = async () => {
    const proxy = value.trim();
    const problem = proxyError(proxy);
    setError(problem);
    if (problem) return;
    try {
      setValue(await save(proxy));
    } catch (e) {
      setError((e as Error)?.message || '网络代理保存失败');
      return;
    }
    toast.show(proxy ? '网络代理已保存' : '已切换为跟随系统代理', 'success');
  };

  return (
    <Row
      title="网络代理（可选）"
      description="用于在线模型 API 与检查更新；留空则自动跟随系统代理。"
      below={
        <>
          <form
            className="pf-proxy"
            onSubmit={(e) => {
              e.preventDefault();
              void submit();
            }}
          >
            <input
              className="pf-input"
              value={value}
              spellCheck={false}
              aria-label="网络代理地址"
              aria-invalid={!!error}
              placeholder="如 http://127.0.0.1:7890 或 http://用户名:密码@主机:端口，留空则使用系统代理"
              onChange={(e) => {
                setValue(e.target.value);
                if (error) setError('');
              }}
            />
            <button type="submit" className="btn btn-primary sm">保存</button>
          </form>
          {error && (
            <p ref={errorLine} className="pf-error" role="alert" data-testid="proxy-error">
              {error}
            </p>
          )}
        </>
      }
    />
  );
}
