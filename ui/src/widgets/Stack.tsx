import type { CSSProperties, ReactNode } from 'react';
import { baseWithClass } from './classNames';

export function Stack(props: { gap?: string; class?: string; children?: ReactNode }) {
  const style = { '--ev-stack-gap': props.gap ?? '1rem' } as CSSProperties;
  return (
    <div className={baseWithClass('ev-stack', props.class)} style={style}>
      {props.children}
    </div>
  );
}
