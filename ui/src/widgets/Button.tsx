import type { MouseEventHandler, ReactNode } from 'react';
import { buttonClassText, type ButtonVariant } from './classNames';

export interface ButtonProps {
  variant?: ButtonVariant;
  type?: 'button' | 'submit' | 'reset';
  disabled?: boolean;
  full?: boolean;
  compact?: boolean;
  className?: string;
  form?: string;
  ariaLabel?: string;
  title?: string;
  onClick?: MouseEventHandler<HTMLButtonElement>;
  onMouseDown?: MouseEventHandler<HTMLButtonElement>;
  children?: ReactNode;
}

export function Button(props: ButtonProps) {
  return (
    <button
      className={buttonClassText('ev-button', { ...props, variant: props.variant ?? 'primary' })}
      type={props.type ?? 'button'}
      disabled={props.disabled ?? false}
      form={props.form}
      aria-label={props.ariaLabel}
      title={props.title}
      onClick={props.onClick}
      onMouseDown={props.onMouseDown}
    >
      {props.children}
    </button>
  );
}
