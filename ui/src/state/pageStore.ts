import { initialPageState, type PageState } from './pageState';

export type StateListener = () => void;

/**
 * Holds the page's state outside the component tree, so that the flows (plain async functions) read the
 * current values at every step and the components redraw from snapshots. Single script thread: no locking.
 */
export interface PageStore {
  get(): PageState;
  update(patch: Partial<PageState>): void;
  subscribe(listener: StateListener): () => void;
}

export function createPageStore(initial: PageState = initialPageState()): PageStore {
  let state = initial;
  const listeners = new Set<StateListener>();
  return {
    get: () => state,
    update(patch) {
      const changed = (Object.keys(patch) as (keyof PageState)[]).some((key) => !Object.is(state[key], patch[key]));
      if (!changed) return;
      state = { ...state, ...patch };
      for (const listener of listeners) listener();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
