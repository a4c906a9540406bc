import type { ReactNode } from 'react';

export type AlertTone = 'info' | 'success' | 'warning' | 'danger';

export function alertRole(tone: string): 'alert' | 'status' {
  return tone === 'danger' || tone === 'warning' ? 'alert' : 'status';
}

export function Alert(props: { tone?: AlertTone; title?: string; message?: string; children?: ReactNode }) {
  const tone = props.tone ?? 'info';
  return (
    <div className={`ev-alert ev-alert-${tone}`} role={alertRole(tone)}>
      {props.title ? <p className="ev-alert-title">{props.title}</p> : null}
      {props.message ? <p className="ev-alert-message">{props.message}</p> : null}
      {props.children !== undefined && props.children !== null ? <div className="ev-alert-body">{props.children}</div> : null}
    </div>
  );
}
