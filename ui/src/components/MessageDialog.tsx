import type { MouseEvent } from 'react';

export interface MessageDialogProps {
  /** Labelling id of the title. */
  titleId: string;
  kicker: string;
  title: string;
  text: string;
  buttons: { label: string; onClick: () => void }[];
  onBackdropClick?: () => void;
  /** The fatal dialog lets clicks in its box reach the backdrop and takes no focus as a whole. */
  containClicks?: boolean;
}

export function MessageDialog(props: MessageDialogProps) {
  const contain = props.containClicks ?? true;
  const stop = (event: MouseEvent | React.KeyboardEvent) => {
    if (contain) event.stopPropagation();
  };
  return (
    <div className="login-modal-backdrop" role="presentation" onClick={props.onBackdropClick}>
      <div
        className="login-modal message-modal"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby={props.titleId}
        tabIndex={contain ? -1 : undefined}
        onClick={stop}
        onKeyDown={stop}
      >
        <div className="login-modal-top">
          <p className="login-modal-kicker">{props.kicker}</p>
        </div>
        <h2 className="login-heading" id={props.titleId}>
          {props.title}
        </h2>
        <p className="modal-copy message-modal-copy">{props.text}</p>
        <div className="modal-actions">
          {props.buttons.map((button) => (
            <button key={button.label} type="button" className="modal-primary" onClick={button.onClick}>
              {button.label}
            </button>
          ))}
        </div>
      </div>
    </div>
  );
}
