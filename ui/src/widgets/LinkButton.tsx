import type { MouseEventHandler, ReactNode } from 'react';
import { buttonClassText, type ButtonVariant } from './classNames';

export interface LinkButtonProps {
  variant?: ButtonVariant;
  href?: string;
  target?: string;
  rel?: string;
  full?: boolean;
  compact?: boolean;
  className?: string;
  onClick?: MouseEventHandler<HTMLAnchorElement>;
  children?: ReactNode;
}

export function LinkButton(props: LinkButtonProps) {
  return (
    <a
      className={buttonClassText('ev-link-button', { ...props, variant: props.variant ?? 'card' })}
      href={props.href}
      target={props.target}
      rel={props.rel}
      onClick={props.onClick}
    >
      {props.children}
    </a>
  );
}
