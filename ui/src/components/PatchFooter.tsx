import { useMemo } from 'react';
import { showVersionPicker, type ClientSettingsStore } from '../clients/clientSettings';
import type { PageContext } from '../page/pageContext';
import { footerView } from '../progress/footerView';
import { deriveState, type PageState } from '../state/pageState';
import { ProgressBar } from './ProgressBar';

/** The progress display and the launch button. */
export function PatchFooter({ context, settings, state }: { context: PageContext; settings: ClientSettingsStore; state: PageState }) {
  const view = footerView(state.progress, state);
  const derived = deriveState(state);
  // Worked out once the client list has arrived; settings saved later do not bring the picker up.
  const { clientsLoaded, epicOptions } = state;
  const picker = useMemo(() => showVersionPicker(clientsLoaded, epicOptions, settings), [clientsLoaded, epicOptions, settings]);
  const launchLabel = state.launching ? 'Launching...' : derived.launchReady ? 'Start Game' : 'Launch';
  return (
    <footer className="patch-footer">
      <section className="patch-info-panel">
        <div className="patch-panel-grid">
          <div className="patch-main">
            <div className="patch-summary-row">
              <div className="patch-percent-block">
                <span className="patch-percent">{view.percent}</span>
                <span className="patch-percent-symbol">%</span>
              </div>
              <div className="patch-meta-grid">
                {view.metrics.map((metric) => (
                  <div key={metric.label} className="patch-metric">
                    <span className="patch-metric-label">{metric.label}</span>
                    <span className="patch-metric-value">{metric.value}</span>
                  </div>
                ))}
              </div>
            </div>
            <p className="patch-message" title={state.statusMessage}>
              {state.statusMessage}
            </p>
            <div className="patch-bars">
              <ProgressBar value={view.currentFileBar} fill="var(--accent-gold-bright)" label="Current file progress" />
              <ProgressBar value={view.totalBar} fill="var(--accent-fire)" label="Total patch progress" />
            </div>
          </div>
          <div className="patch-actions">
            {picker ? (
              <div className="input-group patch-version-picker">
                <select
                  id="launcher-version-select"
                  value={state.selectedEpicKey}
                  onChange={(event) => context.store.update({ selectedEpicKey: event.currentTarget.value })}
                >
                  {state.epicOptions.map((entry) => (
                    <option key={entry.key} value={entry.key}>
                      {entry.key === derived.defaultEpicKey ? `${entry.label} (Default)` : entry.label}
                    </option>
                  ))}
                </select>
              </div>
            ) : null}
            <button
              type="button"
              className="modal-primary launch-button"
              disabled={derived.launchDisabled}
              onClick={() => void context.extensions.launchGame()}
            >
              {launchLabel}
            </button>
          </div>
        </div>
      </section>
    </footer>
  );
}
