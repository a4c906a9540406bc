import type { CSSProperties } from 'react';

/** The shown value: the input as a number (0 when it is none), clamped to 0..100, fraction kept. */
export function clampProgress(value: unknown): number {
  const number = typeof value === 'number' ? value : Number(value);
  if (Number.isNaN(number)) return 0;
  return Math.min(100, Math.max(0, number));
}

export function ProgressBar(props: { value?: unknown; fill?: string; label?: string }) {
  const value = clampProgress(props.value ?? 0);
  const style = {
    '--ui-progress-value': `${value}%`,
    '--ui-progress-fill': props.fill ?? 'var(--theme-border-accent)',
  } as CSSProperties;
  return (
    <div
      className="ui-progress"
      role="progressbar"
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={value}
      aria-label={props.label ? props.label : undefined}
      style={style}
    >
      <span className="ui-progress-fill" />
    </div>
  );
}
