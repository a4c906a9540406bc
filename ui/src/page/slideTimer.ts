import { FeaturedSlides } from './featuredSlides';
import type { PageContext } from './pageContext';

export const SLIDE_INTERVAL_MS = 7000;

/** Starts (or restarts) the featured panel's rotation; answers the function that starts it. */
export function slideTimer(context: PageContext): () => void {
  let timer: ReturnType<typeof setInterval> | undefined;
  return () => {
    clearInterval(timer);
    timer = setInterval(() => {
      if (FeaturedSlides.length <= 1) return;
      context.store.update({ slideIndex: (context.store.get().slideIndex + 1) % FeaturedSlides.length });
    }, SLIDE_INTERVAL_MS);
  };
}
