import { formatBytes } from './bytes';
import { barWidth, type UpdateProgress as Progress } from './update-view';

/** "{downloaded} / {total}" when the size is known, else the percent; and the bar. */
export function UpdateProgress({ progress, least }: { progress?: Progress; least: number }) {
  const percent = progress?.percent ?? 0;
  const amount = progress && progress.total > 0 ? `${formatBytes(progress.downloaded)} / ${formatBytes(progress.total)}` : `${percent}%`;
  return (
    <div className="up-progress">
      <span className="up-amount" data-testid="update-amount">{amount}</span>
      <div className="up-bar" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={percent}>
        <div className="up-bar-fill" style={{ width: `${barWidth(percent, least)}%` }} />
      </div>
    </div>
  );
}
