// Building blocks shared by the preference tabs.
import * as RadixSwitch from '@radix-ui/react-switch';
import type { ReactNode } from 'react';

export function Group({ title, description, children, aside }: { title: string; description?: string; children: ReactNode; aside?: ReactNode }) {
  return (
    <section className="pf-group">
      <div className="pf-group-head">
        <div>
          <h3 className="pf-group-title">{title}</h3>
          {description && <p className="pf-group-desc">{description}</p>}
        </div>
        {aside}
      </div>
      <div className="pf-group-body">{children}</div>
    </section>
  );
}

/** One setting: its title and explanation on the left, its control on the right. */
export function Row({ title, description, children, below }: { title: string; description?: ReactNode; children?: ReactNode; below?: ReactNode }) {
  return (
    <div className="pf-row">
      <div className="pf-row-main">
        <div className="pf-row-text">
          <div className="pf-row-title">{title}</div>
          {description && <div className="pf-row-desc">{description}</div>}
        </div>
        {children && <div className="pf-row-control">{children}</div>}
      </div>
      {below}
    </div>
  );
}

export function Toggle({ label, checked, onChange, disabled }: { label: string; checked: boolean; onChange(on: boolean): void; disabled?: boolean }) {
  return (
    <RadixSwitch.Root className="pf-switch" checked={checked} onCheckedChange={onChange} aria-label={label} disabled={disabled}>
      <RadixSwitch.Thumb className="pf-switch-thumb" />
    </RadixSwitch.Root>
  );
}

export function Segmented<T extends string>({ label, value, options, onChange }: {
  label: string;
  value: T;
  options: readonly { value: T; label: string }[];
  onChange(v: T): void;
}) {
  return (
    <div className="pf-segmented" role="group" aria-label={label}>
      {options.map((o) => (
        <button key={o.value} type="button" aria-pressed={o.value === value} className={o.value === value ? 'on' : ''} onClick={() => onChange(o.value)}>
          {o.label}
        </button>
      ))}
    </div>
  );
}
