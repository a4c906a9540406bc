// Injected into the page of the test launcher (launcher-e2e) by the end-to-end window test. It
// only reads: after every change of the page it writes one console line "E2E <json>" with what
// the player sees (status line, percentage, bars, dialogs) and where the controls are (centre
// points in window coordinates), which the test reads from the launcher's standard output to
// know when and where to click and type with xdotool. It also writes every patch progress event
// the page receives as "E2E-EVENT <payload json>": on a loaded machine several events can arrive
// between two paints, so what the page shows is only a sample of them.
(() => {
  window.__GREYHOLLOWS__?.listen('game-patch-progress', ({ payload }) => console.log(`E2E-EVENT ${JSON.stringify(payload)}`));

  const centre = (element) => {
    const box = element.getBoundingClientRect();
    if (box.width === 0 || box.height === 0) return null;
    return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];
  };
  const text = (element) => (element ? element.textContent.trim() : '');

  // Enabled buttons and the inputs of one part of the page, by label (inputs by id).
  const controls = (root, inDialogs) => {
    const found = {};
    for (const element of root.querySelectorAll('button, input')) {
      if (element.disabled || (!inDialogs && element.closest('[role=dialog], [role=alertdialog]'))) continue;
      const point = centre(element);
      const name = element.tagName === 'INPUT' ? `#${element.id}` : element.getAttribute('aria-label') || text(element);
      if (point && name) found[name] = point;
    }
    return found;
  };

  // What the text fields of a dialog hold; a password field only as its length in stars.
  const fields = (root) =>
    Object.fromEntries(
      [...root.querySelectorAll('input')].map((input) => [`#${input.id}`, input.type === 'password' ? '*'.repeat(input.value.length) : input.value]),
    );

  const snapshot = () => ({
    loaded: document.readyState === 'complete' && document.fonts.status === 'loaded',
    status: text(document.querySelector('.patch-message')),
    percent: Number(text(document.querySelector('.patch-percent'))),
    bars: [...document.querySelectorAll('.patch-bars [role=progressbar]')].map((bar) => Number(bar.getAttribute('aria-valuenow'))),
    metrics: [...document.querySelectorAll('.patch-metric-value')].map(text),
    launchButton: text(document.querySelector('.launch-button')),
    signedInAs: text(document.querySelector('.launcher-user-label .plain-label-highlight')),
    news: [...document.querySelectorAll('.hero-news-item-title')].map(text),
    dialogs: [...document.querySelectorAll('[role=dialog], [role=alertdialog]')].map((dialog) => ({
      title: text(document.getElementById(dialog.getAttribute('aria-labelledby'))),
      text: text(dialog.querySelector('.modal-copy')),
      controls: controls(dialog, true),
      fields: fields(dialog),
    })),
    controls: controls(document, false),
  });

  let last = '';
  const report = () => {
    const line = JSON.stringify(snapshot());
    if (line === last) return;
    last = line;
    console.log(`E2E ${line}`);
  };
  const start = () => {
    new MutationObserver(report).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
    report();
    window.addEventListener('load', report);
    document.fonts.ready.then(report);
  };
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
