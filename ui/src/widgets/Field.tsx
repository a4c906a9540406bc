import type { ReactNode } from 'react';
import { baseWithClass } from './classNames';

export interface FieldProps {
  label?: string;
  for?: string;
  hint?: string;
  error?: string;
  span?: boolean;
  class?: string;
  children?: ReactNode;
}

export function Field(props: FieldProps) {
  const classText = baseWithClass('ev-field', props.class) + (props.span ? ' ev-field-span' : '');
  return (
    <div className={classText}>
      {props.label ? <label htmlFor={props.for}>{props.label}</label> : null}
      {props.children}
      {props.error ? (
        <p className="ev-field-error">{props.error}</p>
      ) : props.hint ? (
        <p className="ev-field-hint">{props.hint}</p>
      ) : null}
    </div>
  );
}
