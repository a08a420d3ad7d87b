// One local AI command-line tool: login state, model and a ping through it.
import { useEffect, useRef, useState } from 'react';
import { defaultEngineId, type FoundAgent } from '../../../ai/engines';
import type { AIProviderConfig } from '../../../ai/presets';
import { loginLook, seconds } from '../../../ai/settings-lists';
import { bridge } from '../../host/bridge';
import { useStudio } from '../../studio';
import { Busy, DefaultButton, errorText, ExternalLink, ResultLine, type ResultMessage } from './common';

const COPIED_MS = 1500;

async function copyText(value: string) {
  try {
    await navigator.clipboard.writeText(value);
  } catch {
    // The web view may refuse the async clipboard: fall back to a selection copy.
    const area = document.createElement('textarea');
    area.value = value;
    document.body.appendChild(area);
    area.select();
    document.execCommand('copy');
    area.remove();
  }
}

export function AgentDetail({ record, agent }: { record: AIProviderConfig; agent: FoundAgent }) {
  const s = useStudio();
  const [model, setModel] = useState(record.model);
  const [testing, setTesting] = useState(false);
  const [message, setMessage] = useState<ResultMessage | null>(null);
  const [copied, setCopied] = useState(false);
  const shown = useRef(record.id);
  const look = loginLook(agent.login);

  useEffect(() => {
    shown.current = record.id;
    setModel(record.model);
    setMessage(null);
    setCopied(false);
  }, [record.id, record.model]);

  useEffect(() => {
    if (!copied) return;
    const t = setTimeout(() => setCopied(false), COPIED_MS);
    return () => clearTimeout(t);
  }, [copied]);

  const saveModel = (value: string) => {
    const next = { ...record, model: value.trim() };
    if (next.model !== record.model) void s.updateProvider(next);
    return next;
  };

  const ping = async () => {
    const next = { ...record, model: model.trim() };
    setMessage(null);
    setTesting(true);
    try {
      const r = (await bridge.aiTest(next)) as { ok?: unknown; reply?: unknown; error?: unknown; latencyMs?: unknown };
      if (shown.current !== next.id) return;
      const reply = typeof r?.reply === 'string' ? r.reply : '';
      if (r?.ok === true) {
        setMessage({ text: `可用 ✓ ${reply ? `${reply} ` : ''}(${seconds(Number(r.latencyMs) || 0)})`, ok: true });
      } else {
        const error = (typeof r?.error === 'string' && r.error) || '测试失败';
        s.noteLoginNeeded(next.id, error);
        setMessage({ text: error, ok: false });
      }
    } catch (e) {
      if (shown.current === next.id) setMessage({ text: errorText(e) || '测试失败', ok: false });
    } finally {
      setTesting(false);
    }
  };

  const facts = [agent.vendor, agent.version, agent.plan].filter(Boolean).join(' · ');
  return (
    <div className="ai-detail" data-testid="agent-detail" data-id={record.id}>
      <div>
        <div className="ai-detail-head">
          <h3>
            {record.name}
            <span className="ai-login-pill" style={{ background: look.background, color: look.color, borderColor: look.border }}>{look.text}</span>
          </h3>
          <DefaultButton current={defaultEngineId(s.engine) === record.id} onSet={() => s.setDefaultEngine(record.id)} />
        </div>
        {facts && <p className="ai-detail-sub">{facts}</p>}
      </div>

      {agent.login === 'needsLogin' && (
        <div className="ai-warn" data-testid="login-box">
          <p>检测到尚未登录。请在终端运行下方命令完成登录后，点左侧刷新：</p>
          <div className="ai-code-row">
            <code>{agent.loginCmd}</code>
            <button className="btn btn-soft sm" onClick={() => void copyText(agent.loginCmd).then(() => setCopied(true))}>
              {copied ? '已复制' : '复制'}
            </button>
          </div>
        </div>
      )}

      <div className="ai-field">
        <div className="ai-label">指定模型（留空则跟随本机 CLI 默认模型）</div>
        <input
          className="ai-input"
          value={model}
          onChange={(e) => setModel(e.target.value)}
          onBlur={() => saveModel(model)}
          placeholder="留空推荐，如 sonnet / gpt-5"
          spellCheck={false}
          aria-label="指定模型"
        />
        {agent.models.length > 0 && (
          <div className="ai-chips">
            {['', ...agent.models].map((m) => (
              <button
                key={m || 'default'}
                className={`chip${m === model.trim() ? ' on' : ''}`}
                onClick={() => {
                  setModel(m);
                  saveModel(m);
                }}
              >
                {m || '跟随 CLI 默认'}
              </button>
            ))}
          </div>
        )}
      </div>

      <div className="ai-actions">
        <button className="btn btn-soft sm" disabled={testing} onClick={() => void ping()}>
          <Busy on={testing}>试一下（Ping）</Busy>
        </button>
        <ResultLine message={message} />
      </div>

      <div className="ai-actions">
        <button className="btn btn-soft sm" disabled={s.detecting} onClick={() => void s.refreshAgents()} data-testid="agent-recheck">
          <Busy on={s.detecting}>重新检测</Busy>
        </button>
        {agent.installUrl && <ExternalLink url={agent.installUrl}>官网说明</ExternalLink>}
      </div>
      <p className="ai-note">安全隔离说明：Pavu 仅在系统临时空目录以只读无工具模式调用本机 CLI，不赋予读写本地项目或执行系统命令的权限。</p>
    </div>
  );
}
