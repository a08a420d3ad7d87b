// The left column of the AI settings: local agents, the short list of services and the rest.
import { ChevronDown, ChevronUp, RefreshCw } from 'lucide-react';
import { useState } from 'react';
import { AGENT_PREFIX, defaultEngineId } from '../../../ai/engines';
import type { AIProviderConfig } from '../../../ai/presets';
import { CUSTOM_ID, keyOk, loginLook, moreGroups, shortList } from '../../../ai/settings-lists';
import { useStudio } from '../../studio';
import { Dot, READY_DOT } from '../Dot';

const NO_KEY_DOT = '#CBD5E1';

export function EngineList({ selectedId, onSelect }: { selectedId: string; onSelect: (id: string) => void }) {
  const s = useStudio();
  const [more, setMore] = useState(false);
  const currentId = defaultEngineId(s.engine);
  const short = shortList(s.engineTable, s.keyState, currentId, selectedId);
  const groups = moreGroups(s.engineTable, short);
  const restCount = groups.reduce((n, g) => n + g.records.length, 0);
  const custom = s.engineTable.find((r) => r.id === CUSTOM_ID);

  const row = (r: AIProviderConfig, dot: string, right: string, small = false) => (
    <button
      key={r.id}
      className={`ai-row${small ? ' small' : ''}${r.id === selectedId ? ' on' : ''}`}
      aria-current={r.id === selectedId ? 'true' : undefined}
      data-id={r.id}
      onClick={() => onSelect(r.id)}
    >
      <Dot colour={dot} />
      <span className="ai-row-name">{r.name}</span>
      {right && <span className={`ai-row-note${right === '默认' ? ' strong' : ''}`}>{right}</span>}
    </button>
  );

  return (
    <nav className="ai-list" aria-label="AI 引擎">
      <div className="ai-list-head">
        <span>本机 AI（免 Key）</span>
        <button
          className="icon-btn sm"
          title="重新扫描本机 CLI 工具"
          aria-label="重新扫描本机 CLI 工具"
          disabled={s.detecting}
          onClick={() => void s.refreshAgents()}
        >
          <RefreshCw size={13} className={s.detecting ? 'spin' : undefined} />
        </button>
      </div>
      {s.agents.length === 0 ? (
        <p className="ai-list-empty">
          {s.detecting ? '正在扫描本机 CLI…' : '未检测到 Claude Code、Codex、Antigravity CLI 等工具。安装登录后点右上角刷新即可免 Key 使用。'}
        </p>
      ) : (
        s.agents.map((a) => {
          const record = s.engineTable.find((r) => r.id === AGENT_PREFIX + a.kind);
          if (!record) return null;
          const look = loginLook(a.login);
          return row(record, look.dot, record.id === currentId ? '默认' : look.text);
        })
      )}

      <div className="ai-list-head">
        <span>API 大模型（Key 存钥匙串）</span>
      </div>
      {short.map((r) => {
        const ok = keyOk(r, s.keyState);
        return row(r, ok ? READY_DOT : NO_KEY_DOT, r.id === currentId ? '默认' : ok ? '已填 Key' : '');
      })}
      {custom && row(custom, keyOk(custom, s.keyState) ? READY_DOT : NO_KEY_DOT, custom.id === currentId ? '默认' : '')}
      {restCount > 0 && (
        <>
          <button className="ai-more" aria-expanded={more} onClick={() => setMore((m) => !m)}>
            {more ? '收起更多服务商' : `更多服务商 (${restCount})`}
            {more ? <ChevronUp size={13} /> : <ChevronDown size={13} />}
          </button>
          {more && (
            <div className="ai-more-list">
              {groups.map((g) => (
                <div key={g.name}>
                  <div className="ai-group">{g.name}</div>
                  {g.records.map((r) => row(r, keyOk(r, s.keyState) ? READY_DOT : NO_KEY_DOT, '', true))}
                </div>
              ))}
            </div>
          )}
        </>
      )}
    </nav>
  );
}
