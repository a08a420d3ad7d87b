// The engine pill of the AI writing dialog's header. Interim form: shows the current
// engine; the switcher popover comes with the engine table.
import { useStudio } from '../studio';

export function EngineSwitcher() {
  const { engine } = useStudio();
  return (
    <span className="engine-pill" data-ready={engine.ready ? 'true' : 'false'} title={engine.label}>
      {engine.label}
    </span>
  );
}
