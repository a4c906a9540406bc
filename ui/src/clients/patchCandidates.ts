import { PLACEHOLDER_PREFIX, type ClientEntry } from '../state/pageState';
import type { ClientSettingsStore } from './clientSettings';

/** One folder the patch check tries. */
export interface PatchCandidate {
  key: string;
  /** As typed, not trimmed; may be empty (the launcher then looks in its own folder). */
  clientFolder: string;
  /** Never empty: the placeholder stands for none. */
  winePrefix: string;
}

export interface CurrentSelection {
  selectedEpicKey: string;
  clientFolder: string;
  winePrefix: string;
  epicOptions: ClientEntry[];
}

/** The current selection first, then (when scanning) every version's stored folder; repeats left out. */
export function patchCandidates(current: CurrentSelection, scanConfiguredClients: boolean, settings: ClientSettingsStore): PatchCandidate[] {
  const candidates: PatchCandidate[] = [
    { key: current.selectedEpicKey, clientFolder: current.clientFolder, winePrefix: current.winePrefix || PLACEHOLDER_PREFIX },
  ];
  if (scanConfiguredClients) {
    for (const entry of current.epicOptions) {
      const stored = settings.load(entry.key);
      if (stored.clientFolder.trim() !== '') candidates.push({ key: entry.key, ...stored });
    }
  }
  const seen = new Set<string>();
  return candidates.filter((candidate) => {
    const identity = JSON.stringify([candidate.key, candidate.clientFolder.trim()]);
    if (seen.has(identity)) return false;
    seen.add(identity);
    return true;
  });
}
