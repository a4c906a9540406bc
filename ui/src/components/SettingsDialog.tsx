import { useRef } from 'react';
import type { ClientEntry } from '../state/pageState';
import { useDialogFocus } from './useDialogFocus';

export interface SettingsDialogProps {
  open: boolean;
  requiresWinePrefix: boolean;
  epicOptions: ClientEntry[];
  /** The dialog's own repack runs. */
  repacking: boolean;
  repackDisabled: boolean;
  selectedEpicKey: string;
  clientFolder: string;
  winePrefix: string;
  onSelectedEpicKey: (key: string) => void;
  onClientFolder: (folder: string) => void;
  onWinePrefix: (prefix: string) => void;
  onClose: () => void;
  onSave: () => void;
  onBrowseClientFolder: () => void;
  onRepackClient: () => void;
}

export function SettingsDialog(props: SettingsDialogProps) {
  const box = useRef<HTMLDivElement>(null);
  const picksVersion = props.epicOptions.length > 1;
  const onKeyDown = useDialogFocus(props.open, box, picksVersion ? '#launcher-epic-profile' : '#client-folder');
  if (!props.open) return null;
  const label = props.epicOptions.find((entry) => entry.key === props.selectedEpicKey)?.label ?? 'Default';

  return (
    <div className="login-modal-backdrop" role="presentation" onClick={props.onClose}>
      <div
        ref={box}
        className="login-modal settings-modal"
        role="dialog"
        aria-modal="true"
        aria-labelledby="settings-title"
        tabIndex={-1}
        onClick={(event) => event.stopPropagation()}
        onKeyDown={onKeyDown}
      >
        <div className="login-modal-top">
          <p className="login-modal-kicker">Launcher settings</p>
          <button type="button" className="modal-close" aria-label="Close settings" onClick={props.onClose}>
            X
          </button>
        </div>
        <h2 className="login-heading" id="settings-title">
          Configuration
        </h2>
        <p className="modal-copy">
          Choose the client folder used for <strong>{label}</strong>
          {props.requiresWinePrefix ? ' and set the Wine prefix.' : '.'}
        </p>
        {picksVersion ? (
          <div className="input-group">
            <label htmlFor="launcher-epic-profile">Epic version</label>
            <select
              id="launcher-epic-profile"
              value={props.selectedEpicKey}
              onChange={(event) => props.onSelectedEpicKey(event.currentTarget.value)}
            >
              {props.epicOptions.map((entry) => (
                <option key={entry.key} value={entry.key}>
                  {entry.label}
                </option>
              ))}
            </select>
          </div>
        ) : null}
        <div className="input-group">
          <label htmlFor="client-folder">Client folder</label>
          <div className="settings-path-row">
            <input
              id="client-folder"
              type="text"
              placeholder="/path/to/Kestrix"
              value={props.clientFolder}
              onChange={(event) => props.onClientFolder(event.currentTarget.value)}
            />
            <button type="button" className="modal-secondary" onClick={props.onBrowseClientFolder}>
              Browse
            </button>
          </div>
        </div>
        {props.requiresWinePrefix ? (
          <div className="input-group">
            <label htmlFor="wine-prefix">Wine prefix</label>
            <input
              id="wine-prefix"
              type="text"
              placeholder="/home/player/Games/kestrix-ph"
              value={props.winePrefix}
              onChange={(event) => props.onWinePrefix(event.currentTarget.value)}
            />
          </div>
        ) : null}
        <div className="modal-actions">
          <button type="button" className="modal-secondary" disabled={props.repackDisabled} onClick={props.onRepackClient}>
            {props.repacking ? 'Repacking...' : 'Repack'}
          </button>
          <button type="button" className="modal-secondary" onClick={props.onClose}>
            Cancel
          </button>
          <button type="button" className="modal-primary" onClick={props.onSave}>
            Save
          </button>
        </div>
      </div>
    </div>
  );
}
