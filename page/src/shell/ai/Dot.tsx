// The small status dot of engine rows and the engine pill.
export const READY_DOT = '#10B981';
export const WAIT_DOT = '#F59E0B';

export function Dot({ colour }: { colour: string }) {
  return <span className="ai-dot" style={{ background: colour }} aria-hidden />;
}
