// The engine pill of the AI writing dialog's header and its popover: local agents,
// configured services and the active engine's models.
import * as Popover from '@radix-ui/react-popover';
import { Check, ChevronDown, Settings2 } from 'lucide-react';
import { useState } from 'react';
import { agentOf, defaultEngineId, isAgentRecord, isReady } from '../../ai/engines';
import { useStudio } from '../studio';
import { Dot, READY_DOT, WAIT_DOT } from './Dot';
import './ai.css';

export function EngineSwitcher() {
  const s = useStudio();
  const [open, setOpen] = useState(false);
  const activeId = defaultEngineId(s.engine);
  const pick = (id: string, model?: string) => {
    s.selectEngine(id, model);
    setOpen(false);
  };
  const services = s.engineTable.filter((r) => !isAgentRecord(r) && (r.id === activeId || isReady(r, s.keyState, s.agents)));
  const active = s.engine.record;
  return (
    <Popover.Root open={open} onOpenChange={setOpen}>
      <Popover.Trigger asChild>
        <button className="engine-pill" data-ready={s.engine.ready ? 'true' : 'false'} data-testid="engine-pill" title={s.engine.label}>
          <Dot colour={s.engine.ready ? READY_DOT : WAIT_DOT} />
          <span className="engine-pill-label">{s.engine.label}</span>
          <ChevronDown size={13} />
        </button>
      </Popover.Trigger>
      <Popover.Portal>
        <Popover.Content className="popover engine-popover" align="start" sideOffset={6} data-testid="engine-popover">
          <div className="engine-list">
            {s.agents.length > 0 && (
              <section>
                <div className="engine-section">本机 Agent（零配置）</div>
                {s.agents.map((a) => {
                  const record = s.engineTable.find((r) => agentOf(r.id, [a]))!;
                  const needsLogin = a.login === 'needsLogin';
                  return (
                    <button key={a.kind} className={`engine-row${record.id === activeId ? ' on' : ''}`} onClick={() => pick(record.id, record.model || undefined)}>
                      <Dot colour={needsLogin ? WAIT_DOT : READY_DOT} />
                      <span className="engine-name">{record.name}</span>
                      {needsLogin && <span className="engine-tag warn">需登录</span>}
                      {a.version && !needsLogin && <span className="engine-tag">{record.model || '默认模型'}</span>}
                      {record.id === activeId && <Check size={14} className="engine-check" />}
                    </button>
                  );
                })}
              </section>
            )}
            <section>
              <div className="engine-section">已配置 API / 本地服务</div>
              {services.length === 0 && <p className="muted engine-empty">暂未配置 API Key 或本地模型端点</p>}
              {services.map((r) => (
                <button key={r.id} className={`engine-row${r.id === activeId ? ' on' : ''}`} onClick={() => pick(r.id, r.model || undefined)}>
                  <Dot colour={isReady(r, s.keyState, s.agents) ? READY_DOT : WAIT_DOT} />
                  <span className="engine-name">{r.name}</span>
                  {r.model && <span className="engine-tag model" title={r.model}>{r.model}</span>}
                  {r.id === activeId && <Check size={14} className="engine-check" />}
                </button>
              ))}
            </section>
            {active.models.length > 0 && (
              <section>
                <div className="engine-section">切换模型（{active.name}）</div>
                <div className="engine-chips">
                  {active.models.map((m) => (
                    <button key={m} className={`chip${m === active.model ? ' on' : ''}`} onClick={() => pick(active.id, m)}>{m}</button>
                  ))}
                </div>
              </section>
            )}
          </div>
          <button
            className="btn btn-ghost engine-foot"
            onClick={() => {
              setOpen(false);
              s.openPrefs('ai');
            }}
          >
            <Settings2 size={14} />
            前往设置管理 Key 与更多模型…
          </button>
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );
}
