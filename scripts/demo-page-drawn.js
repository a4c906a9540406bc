// Injected into the page of the test launcher (launcher-e2e) by scripts/run.sh when it takes the
// demo's screenshot without a display. Writes the console line "DEMO page drawn" once, when the
// page shows what a player sees at start: the sign-in dialog, its first field focused, over the
// site's news, every font and image loaded, no fade still running, and that state painted (two
// animation frames later).
(() => {
  const signInDialog = () =>
    [...document.querySelectorAll('[role=dialog]')].find((dialog) =>
      document.getElementById(dialog.getAttribute('aria-labelledby'))?.textContent.includes('Login'));
  const settled = (animation) =>
    animation.playState !== 'running' || animation.effect?.getComputedTiming().iterations === Infinity;
  const drawn = () =>
    document.readyState === 'complete' &&
    document.fonts.status === 'loaded' &&
    [...document.images].every((image) => image.complete) &&
    signInDialog()?.contains(document.activeElement) &&
    document.querySelectorAll('.hero-news-item-title').length > 0 &&
    document.getAnimations().every(settled);

  let told = false;
  const check = () => {
    if (told) return;
    if (!drawn()) {
      // An image that ends loading changes nothing the observer sees.
      for (const image of document.images) if (!image.complete) image.addEventListener('load', check, { once: true });
      return;
    }
    told = true;
    requestAnimationFrame(() => requestAnimationFrame(() => console.log('DEMO page drawn')));
  };
  const start = () => {
    new MutationObserver(check).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
    window.addEventListener('load', check);
    // Changes the observer does not see: focus, and the end of a fade.
    for (const event of ['focusin', 'animationend', 'transitionend']) document.addEventListener(event, check);
    document.fonts.addEventListener('loadingdone', check);
    document.fonts.ready.then(check);
    check();
  };
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
