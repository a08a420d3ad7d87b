import { RATIOS, type CanvasRatio } from '../../../engine';

/** The short hint under a ratio: the long format says 自适应, the others their first platform. */
export function ratioHint(ratio: CanvasRatio): { title: string; hint: string } {
  if (ratio.id === 'auto') return { title: '长图', hint: '自适应' };
  return { title: ratio.id, hint: ratio.platformHint.split('/')[0].trim() };
}

function Shape({ ratio }: { ratio: CanvasRatio }) {
  const h = ratio.height ?? ratio.width * 1.9;
  const scale = 22 / Math.max(ratio.width, h);
  return <span className={`pv-ratio-shape${ratio.height ? '' : ' pv-ratio-long'}`} style={{ width: ratio.width * scale, height: h * scale }} />;
}

export function RatioPicker({ ratioId, onChange }: { ratioId: string; onChange(id: string): void }) {
  return (
    <div className="pv-block">
      <div className="pv-block-title">画布比例</div>
      <div className="pv-ratios">
        {RATIOS.map((ratio) => {
          const { title, hint } = ratioHint(ratio);
          return (
            <button
              key={ratio.id}
              type="button"
              className="pv-ratio"
              aria-pressed={ratio.id === ratioId}
              aria-label={`${ratio.name}（${ratio.platformHint}）`}
              onClick={() => onChange(ratio.id)}
            >
              <span className="pv-ratio-box"><Shape ratio={ratio} /></span>
              <span className="pv-ratio-title">{title}</span>
              <span className="pv-ratio-hint">{hint}</span>
            </button>
          );
        })}
      </div>
    </div>
  );
}
