// Small controls shared by the panels.
import { Children, useEffect, useId, useRef, useState, type ReactNode } from 'react';
import * as RadixSwitch from '@radix-ui/react-switch';
import { ChevronDown } from 'lucide-react';

export function StatusChip({ text, tone }: { text: string; tone?: 'on' | 'off' }) {
  return <span className={`pv-chip${tone === 'on' ? ' pv-chip-on' : ''}`} data-testid="status-chip">{text}</span>;
}

/** Chips of sections left as they come: shown quiet, the others highlighted. */
const RESTING_STATUSES = new Set(['默认', '标准', '主题默认', '默认隐藏', '关闭', '可选']);

export interface SectionProps {
  title: string;
  status: string;
  /** Opens the section again whenever this value changes. */
  openSignal?: number;
  defaultOpen?: boolean;
  children: ReactNode;
}

/** A collapsible section with its status chip; it starts closed. */
export function Section({ title, status, openSignal, defaultOpen = false, children }: SectionProps) {
  const [open, setOpen] = useState(defaultOpen);
  const bodyId = useId();
  // Only a new signal opens it; the one present at mount was already answered (or closed by the user).
  const seenSignal = useRef(openSignal);
  useEffect(() => {
    if (openSignal === seenSignal.current) return;
    seenSignal.current = openSignal;
    if (openSignal) setOpen(true);
  }, [openSignal]);
  return (
    <section className={`pv-section${open ? ' pv-open' : ''}`}>
      <button type="button" className="pv-section-head" aria-expanded={open} aria-controls={bodyId} onClick={() => setOpen(!open)}>
        <span className="pv-section-title">{title}</span>
        <StatusChip text={status} tone={RESTING_STATUSES.has(status) ? 'off' : 'on'} />
        <ChevronDown size={14} className="pv-chevron" />
      </button>
      {open && (
        <div className="pv-section-body" id={bodyId}>
          {children}
        </div>
      )}
    </section>
  );
}

export function Switch({ label, checked, onChange, disabled }: { label: string; checked: boolean; onChange(v: boolean): void; disabled?: boolean }) {
  const id = useId();
  return (
    <div className="pv-switch-row">
      <label htmlFor={id}>{label}</label>
      <RadixSwitch.Root id={id} className="pv-switch" checked={checked} onCheckedChange={onChange} aria-label={label} disabled={disabled}>
        <RadixSwitch.Thumb className="pv-switch-thumb" />
      </RadixSwitch.Root>
    </div>
  );
}

export interface Choice<T> {
  value: T;
  label: ReactNode;
  /** Accessible name when the label is not plain text. */
  name?: string;
  disabled?: boolean;
  title?: string;
}

/** A row of buttons for one value; the current one is marked. */
export function ChoiceRow<T extends string | number>({
  choices,
  value,
  onChange,
  columns,
  label,
}: {
  choices: readonly Choice<T>[];
  value: T;
  onChange(v: T): void;
  columns?: number;
  label?: string;
}) {
  return (
    <div className="pv-choices" role="group" aria-label={label} style={columns ? { gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))` } : undefined}>
      {choices.map((choice) => (
        <button
          key={String(choice.value)}
          type="button"
          className="pv-choice"
          aria-pressed={choice.value === value}
          aria-label={choice.name}
          title={choice.title}
          disabled={choice.disabled}
          onClick={() => onChange(choice.value)}
        >
          {choice.label}
        </button>
      ))}
    </div>
  );
}

/** Choices from a label record, in the record's order. */
export function choicesOf<T extends string | number>(labels: Record<T, string>, values: readonly T[]): Choice<T>[] {
  return values.map((value) => ({ value, label: labels[value] }));
}

export function FieldTitle({ children, aside }: { children: ReactNode; aside?: ReactNode }) {
  return (
    <div className="pv-field-title">
      <span>{children}</span>
      {aside}
    </div>
  );
}

export function Spinner() {
  return <span className="pv-spinner" role="status" aria-label="加载中" />;
}

/** A hidden file chooser behind a button; it is reset after each choice so the same file works twice. */
const hasText = (children: ReactNode) => Children.toArray(children).some((c) => typeof c === 'string' && c.trim() !== '');

export function FilePick({
  accept,
  onFile,
  children,
  className = 'pv-btn',
  name,
  disabled,
}: {
  accept: string;
  onFile(file: File): void;
  children: ReactNode;
  className?: string;
  name?: string;
  disabled?: boolean;
}) {
  const id = useId();
  return (
    <>
      <input
        id={id}
        type="file"
        accept={accept}
        hidden
        data-testid={`file-${name ?? 'pick'}`}
        onChange={(e) => {
          const file = e.target.files?.[0];
          e.target.value = '';
          if (file) onFile(file);
        }}
      />
      <button
        type="button"
        className={className}
        // A button with visible text is named by it; the name only stands in for an icon.
        aria-label={hasText(children) ? undefined : name}
        disabled={disabled}
        onClick={() => (document.getElementById(id) as HTMLInputElement | null)?.click()}
      >
        {children}
      </button>
    </>
  );
}

/** Today's date as «YYYY-MM-DD» in local time. */
export function todayIso(now = new Date()): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

/** A date field for an optional custom date: empty removes it, "今天" appears while one is set. */
export function DateField({ label, value, onChange }: { label: string; value?: string; onChange(v: string | undefined): void }) {
  return (
    <div className="pv-date-row">
      <span className="pv-date-label">{label}</span>
      <input
        type="date"
        className="pv-input pv-date"
        aria-label={label}
        value={value ?? todayIso()}
        onChange={(e) => onChange(e.target.value || undefined)}
      />
      {value && (
        <button type="button" className="pv-link" onClick={() => onChange(undefined)}>
          今天
        </button>
      )}
    </div>
  );
}
