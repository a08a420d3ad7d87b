// The `ai` tab of the preferences dialog. Interim form until the engine settings land.
export function AISettingsTab() {
  return <p className="muted">AI 模型设置即将开放。</p>;
}
