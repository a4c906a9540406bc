import { useSyncExternalStore } from 'react';
import type { PageState } from '../state/pageState';
import type { PageStore } from '../state/pageStore';

export function usePageState(store: PageStore): PageState {
  return useSyncExternalStore(store.subscribe, store.get);
}
