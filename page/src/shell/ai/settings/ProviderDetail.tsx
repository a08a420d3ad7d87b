// One online or local model service: its key in the credential store, model, endpoint,
// protocol and a connection test.
import { defaultEngineId } from '../../../ai/engines';
import { ChevronDown, ChevronRight, Eye, EyeOff, Trash2 } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import type { AIProviderConfig } from '../../../ai/presets';
import { keyHint } from '../../../ai/presets';
import { CUSTOM_ID, modelChips, seconds } from '../../../ai/settings-lists';
import { bridge } from '../../host/bridge';
import { useStudio } from '../../studio';
import { toast } from '../../frame/toast';
import { Busy, DefaultButton, errorText, ExternalLink, ResultLine, type ResultMessage } from './common';

const SAVED_KEY_PLACEHOLDER = '已存入钥匙串，输入新 Key 可覆盖';
// The environment's key is used first; one saved here serves once the variable is gone.
const ENV_KEY_PLACEHOLDER = '环境变量的 Key 优先，此处保存的作后备';
const PROTOCOLS = [
  { id: 'openai', label: 'OpenAI 兼容' },
  { id: 'anthropic', label: 'Anthropic Messages' },
] as const;

/** Empty, or an absolute http(s) address. */
function baseUrlProblem(value: string): string {
  if (!value) return '';
  try {
    const url = new URL(value);
    if ((url.protocol === 'http:' || url.protocol === 'https:') && url.hostname) return '';
  } catch {
    // reported below
  }
  return '接口地址需为以 http:// 或 https:// 开头的完整网址';
}

export function ProviderDetail({ record }: { record: AIProviderConfig }) {
  const s = useStudio();
  const hasKey = s.keyState[record.id] === true;
  /** A key from the environment cannot be removed here; saving one stores a key that the variable still overrides. */
  const envKey = s.keySources[record.id] ?? '';
  const [keyText, setKeyText] = useState('');
  const [showKey, setShowKey] = useState(false);
  const [saving, setSaving] = useState(false);
  const [baseUrl, setBaseUrl] = useState(record.baseUrl);
  const [model, setModel] = useState(record.model);
  const [protocol, setProtocol] = useState(record.protocol || 'openai');
  const [fetched, setFetched] = useState<string[]>([]);
  const [fetching, setFetching] = useState(false);
  const [testing, setTesting] = useState(false);
  const testRun = useRef<AbortController | null>(null);
  const [message, setMessage] = useState<ResultMessage | null>(null);
  const [advanced, setAdvanced] = useState(!record.needsKey || record.id === CUSTOM_ID);
  const shownId = useRef(record.id);

  useEffect(() => {
    shownId.current = record.id;
    setShowKey(false);
    setAdvanced(!record.needsKey || record.id === CUSTOM_ID);
  }, [record.id, record.needsKey]);

  // A saved change, or another record, starts the fields over from the stored values.
  useEffect(() => {
    setKeyText('');
    setBaseUrl(record.baseUrl);
    setModel(record.model);
    setProtocol(record.protocol || 'openai');
    setMessage(null);
  }, [record.id, record.baseUrl, record.model, record.protocol]);
  // Fetched names belong to the endpoint; picking one of them keeps the list.
  useEffect(() => setFetched([]), [record.id, record.baseUrl, record.protocol]);

  /** The record as edited; null (with the reason shown) while the endpoint is unusable. */
  const edit = (over: Partial<AIProviderConfig> = {}): AIProviderConfig | null => {
    const next = { ...record, protocol, baseUrl: baseUrl.trim(), model: model.trim(), ...over };
    const problem = baseUrlProblem(next.baseUrl);
    if (problem) {
      setMessage({ text: problem, ok: false });
      return null;
    }
    return next;
  };
  const save = (next: AIProviderConfig | null) => {
    if (!next) return null;
    const same = next.protocol === record.protocol && next.baseUrl === record.baseUrl && next.model === record.model;
    if (!same) void s.updateProvider(next);
    return next;
  };
  const stillShown = (id: string) => shownId.current === id;

  /** False when a typed key could not be stored: nothing should then run with the old one. */
  const saveKey = async (): Promise<boolean> => {
    const key = keyText.trim();
    if (!key) return true;
    setSaving(true);
    try {
      await bridge.setAPIKey(record.id, key);
      setKeyText('');
      await s.refreshKeys();
      toast.show('API Key 已加密存入系统钥匙串', 'success');
      return true;
    } catch (e) {
      toast.show(errorText(e) || '保存 Key 失败', 'error');
      return false;
    } finally {
      setSaving(false);
    }
  };

  const removeKey = async () => {
    try {
      await bridge.setAPIKey(record.id, '');
      toast.show('已从钥匙串移除 API Key', 'info');
    } catch {
      // the key state below shows what is stored
    }
    await s.refreshKeys();
  };

  const fetchModels = async () => {
    setMessage(null);
    if (!(await saveKey())) return;
    const next = save(edit());
    if (!next) return;
    setFetching(true);
    try {
      const names = await bridge.listProviderModels(next);
      if (!stillShown(next.id)) return;
      const list = Array.isArray(names) ? names.filter((n): n is string => typeof n === 'string') : [];
      setFetched(list);
      if (list.length === 0) setMessage({ text: '接口未返回模型列表，请手动填写模型名', ok: false });
    } catch (e) {
      if (stillShown(next.id)) setMessage({ text: errorText(e) || '获取模型失败', ok: false });
    } finally {
      setFetching(false);
    }
  };

  const testConnection = async () => {
    setMessage(null);
    if (!(await saveKey())) return;
    const next = save(edit());
    if (!next) return;
    setTesting(true);
    const abort = new AbortController();
    testRun.current = abort;
    try {
      const r = (await bridge.aiTest(next, abort.signal)) as { ok?: unknown; reply?: unknown; error?: unknown; latencyMs?: unknown };
      if (!stillShown(next.id)) return;
      const reply = typeof r?.reply === 'string' ? r.reply : '';
      if (r?.ok === true) setMessage({ text: `连接成功 ✓ ${reply ? `${reply} ` : ''}(${seconds(Number(r.latencyMs) || 0)})`, ok: true });
      else setMessage({ text: (typeof r?.error === 'string' && r.error) || '连接失败', ok: false });
    } catch (e) {
      if (stillShown(next.id)) setMessage({ text: abort.signal.aborted ? '已取消测试' : errorText(e) || '连接失败', ok: false });
    } finally {
      if (testRun.current === abort) testRun.current = null;
      setTesting(false);
    }
  };

  const chips = modelChips(record.models, fetched, model);
  return (
    <div className="ai-detail" data-testid="provider-detail" data-id={record.id}>
      <div>
        <div className="ai-detail-head">
          <h3>{record.name}</h3>
          <DefaultButton current={defaultEngineId(s.engine) === record.id} onSet={() => s.setDefaultEngine(record.id)} />
        </div>
        <p className="ai-detail-sub">
          {record.needsKey ? '使用你自己的 API Key，加密存在系统钥匙串中（不写入配置文件）。' : '运行在你本机的模型服务，无需 API Key。'}
        </p>
      </div>

      {record.needsKey && (
        <div className="ai-field">
          <div className="ai-label">
            <span>API Key</span>
            {envKey ? <span className="ai-badge" data-testid="key-source">来自环境变量 {envKey}</span> : hasKey && <span className="ai-badge">已保存</span>}
            <span className="ai-spacer" />
            {record.keyUrl && <ExternalLink url={record.keyUrl}>去官网获取</ExternalLink>}
          </div>
          <div className="ai-key-row">
            <div className="ai-input-wrap">
              <input
                className="ai-input"
                type={showKey ? 'text' : 'password'}
                value={keyText}
                onChange={(e) => setKeyText(e.target.value)}
                onKeyDown={(e) => e.key === 'Enter' && void saveKey()}
                placeholder={envKey ? ENV_KEY_PLACEHOLDER : hasKey ? SAVED_KEY_PLACEHOLDER : keyHint(record.id)}
                autoComplete="off"
                spellCheck={false}
                aria-label="API Key"
                data-testid="key-input"
              />
              <button className="ai-eye" type="button" aria-label={showKey ? '隐藏 Key' : '显示 Key'} title={showKey ? '隐藏 Key' : '显示 Key'} onClick={() => setShowKey((v) => !v)}>
                {showKey ? <EyeOff size={14} /> : <Eye size={14} />}
              </button>
            </div>
            <button className="btn btn-primary sm" disabled={!keyText.trim() || saving} onClick={() => void saveKey()}>
              {saving ? '保存中…' : '保存'}
            </button>
            {hasKey && !envKey && (
              <button className="icon-btn sm danger" title="从钥匙串清除 Key" aria-label="从钥匙串清除 Key" onClick={() => void removeKey()}>
                <Trash2 size={14} />
              </button>
            )}
          </div>
        </div>
      )}

      <div className="ai-field">
        <div className="ai-label">
          <span>模型名称</span>
          <span className="ai-spacer" />
          <button className="link ai-inline" disabled={fetching} onClick={() => void fetchModels()}>
            <Busy on={fetching}>拉取在线模型列表</Busy>
          </button>
        </div>
        <input
          className="ai-input"
          value={model}
          onChange={(e) => setModel(e.target.value)}
          onBlur={() => save(edit())}
          placeholder="如 deepseek-chat / ep-... / gpt-4.1-mini"
          spellCheck={false}
          aria-label="模型名称"
        />
        {chips.length > 0 && (
          <div className="ai-chips" data-testid="model-chips">
            {chips.map((name) => (
              <button
                key={name}
                className={`chip${name === model.trim() ? ' on' : ''}`}
                onClick={() => {
                  setModel(name);
                  save(edit({ model: name }));
                }}
              >
                {name}
              </button>
            ))}
          </div>
        )}
      </div>

      <div className="ai-actions">
        <button className="btn btn-soft sm" disabled={testing} onClick={() => void testConnection()}>
          <Busy on={testing}>测试连接</Busy>
        </button>
        {testing && (
          <button className="btn btn-ghost sm" onClick={() => testRun.current?.abort()}>
            取消
          </button>
        )}
        <ResultLine message={message} />
      </div>

      <div className="ai-advanced">
        <button className="ai-toggle" aria-expanded={advanced} onClick={() => setAdvanced((v) => !v)}>
          {advanced ? <ChevronDown size={14} /> : <ChevronRight size={14} />}
          高级配置
        </button>
        {advanced && (
          <div className="ai-advanced-body">
            <div className="ai-field">
              <div className="ai-label">协议类型</div>
              <div className="segmented ai-protocols" role="radiogroup" aria-label="协议类型">
                {PROTOCOLS.map((p) => (
                  <button
                    key={p.id}
                    role="radio"
                    aria-checked={protocol === p.id}
                    className={protocol === p.id ? 'on' : ''}
                    onClick={() => {
                      setProtocol(p.id);
                      save(edit({ protocol: p.id }));
                    }}
                  >
                    {p.label}
                  </button>
                ))}
              </div>
            </div>
            <div className="ai-field">
              <div className="ai-label">接口地址（Base URL）</div>
              <input
                className="ai-input"
                value={baseUrl}
                onChange={(e) => setBaseUrl(e.target.value)}
                onBlur={() => save(edit())}
                placeholder="https://api.example.com/v1"
                spellCheck={false}
                aria-label="接口地址（Base URL）"
              />
            </div>
          </div>
        )}
      </div>
    </div>
  );
}
