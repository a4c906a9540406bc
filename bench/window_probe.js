// Injected into the test launcher's page by bench_window.mjs. Reads only: once the page is fully
// drawn (document, fonts and pictures loaded, news shown, start-up flow at its final status) it
// writes "BENCH drawn <epoch ms>" to the console after the next two frames; with a repack folder
// set in BENCH_REPACK_FOLDER below, it then repacks that client through the page's bridge and
// writes "BENCH repack <ms>". It stops looking after 8 s, so it never runs while the window idles.
// With BENCH_HOLD_SLIDES set below, the slides never rotate.
(() => {
  const BENCH_REPACK_FOLDER = null;
  const BENCH_HOLD_SLIDES = false;
  // For comparison rows only: the featured panel's 7000 ms rotation never starts, so the window
  // idles with no slide change (and no fade) at all.
  if (BENCH_HOLD_SLIDES) {
    const startInterval = window.setInterval;
    window.setInterval = (handler, ms, ...rest) => (ms === 7000 ? 0 : startInterval(handler, ms, ...rest));
  }
  const finalStatus = ['Login required before starting.', 'Launcher ready. Sign in completed.'];
  const text = (selector) => document.querySelector(selector)?.textContent.trim() ?? '';
  const drawn = () =>
    document.readyState === 'complete' &&
    document.fonts.status === 'loaded' &&
    [...document.images].every((image) => image.complete) &&
    document.querySelectorAll('.hero-news-item-title').length > 0 &&
    finalStatus.includes(text('.patch-message'));
  const repack = async () => {
    const started = performance.now();
    await window.__GREYHOLLOWS__.invoke('repack_client', { clientFolder: BENCH_REPACK_FOLDER, clientVersionKey: '' });
    console.log(`BENCH repack ${(performance.now() - started).toFixed(1)}`);
  };
  const until = Date.now() + 8000;
  const watch = () => {
    if (!drawn()) {
      if (Date.now() < until) setTimeout(watch, 10);
      return;
    }
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        console.log(`BENCH drawn ${Date.now()}`);
        if (BENCH_REPACK_FOLDER) repack().catch((error) => console.log(`BENCH failed ${error}`));
      }),
    );
  };
  watch();
})();
