import type { FocusEventHandler, FormEventHandler, KeyboardEventHandler, Ref } from 'react';
import { baseWithClass } from './classNames';

export interface InputProps {
  value?: string;
  /** The other half of the two-way value: receives every edit. */
  onValueChange?: (value: string) => void;
  type?: string;
  placeholder?: string;
  required?: boolean;
  disabled?: boolean;
  id?: string;
  name?: string;
  autocomplete?: string;
  min?: string | number;
  max?: string | number;
  step?: string | number;
  class?: string;
  inputRef?: Ref<HTMLInputElement>;
  onBlur?: FocusEventHandler<HTMLInputElement>;
  onInput?: FormEventHandler<HTMLInputElement>;
  onKeyDown?: KeyboardEventHandler<HTMLInputElement>;
}

export function Input(props: InputProps) {
  return (
    <input
      className={baseWithClass('ev-input', props.class)}
      ref={props.inputRef}
      id={props.id}
      name={props.name}
      type={props.type ?? 'text'}
      placeholder={props.placeholder ?? ''}
      autoComplete={props.autocomplete}
      min={props.min}
      max={props.max}
      step={props.step}
      required={props.required ?? false}
      disabled={props.disabled ?? false}
      value={props.value ?? ''}
      onChange={(event) => props.onValueChange?.(event.currentTarget.value)}
      onInput={props.onInput}
      onBlur={props.onBlur}
      onKeyDown={props.onKeyDown}
    />
  );
}
