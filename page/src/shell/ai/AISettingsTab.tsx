// The `ai` tab of the preferences: the current default engine, local agents, online
// services with their keys, models and endpoints.
import { useState } from 'react';
import { agentOf } from '../../ai/engines';
import { useStudio } from '../studio';
import { AgentDetail } from './settings/AgentDetail';
import { EngineList } from './settings/EngineList';
import { ProviderDetail } from './settings/ProviderDetail';
import './ai.css';

export function AISettingsTab() {
  const s = useStudio();
  const [selectedId, setSelectedId] = useState(() => s.engine.record.id || 'deepseek');
  const record = s.engineTable.find((r) => r.id === selectedId) ?? s.engineTable.find((r) => r.id === 'deepseek')!;
  const agent = agentOf(record.id, s.agents);
  const autoPicked = !!s.settings.autoPicked && s.settings.autoPicked === s.engine.record.id && !s.settings.modelChosen;

  return (
    <div className="ai-tab" data-testid="ai-settings">
      <div className={`ai-current${s.engine.ready ? ' ready' : ''}`}>
        <div className="ai-current-line">
          <span>当前默认引擎：</span>
          <strong data-testid="current-engine">{s.engine.label}</strong>
          {autoPicked && <span className="ai-badge auto">已自动接入本机 AI</span>}
        </div>
        <p>
          {s.engine.ready
            ? '已就绪，可用于「AI 创作」、长文拆小红书多图、金句润色和配文生成。'
            : '请从下方选择已登录的本机 AI CLI，或填写任意服务商 API Key。'}
        </p>
      </div>
      <div className="ai-body">
        <EngineList selectedId={record.id} onSelect={setSelectedId} />
        {agent ? <AgentDetail record={record} agent={agent} /> : <ProviderDetail record={record} />}
      </div>
    </div>
  );
}
