// Serves the built page from dist/ on 127.0.0.1 and opens it in Debian's Chromium with a scripted fake
// of the launcher's script global. No network: the server answers only files of dist/.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const dist = fileURLToPath(new URL('../../dist/', import.meta.url));
const types = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.woff2': 'font/woff2',
  '.webp': 'image/webp',
};

export async function startServer() {
  const server = createServer(async (request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://page').pathname));
    const file = join(dist, path === '/' ? 'launcher.html' : path);
    if (!file.startsWith(dist)) return response.writeHead(403).end();
    try {
      const body = await readFile(file);
      response.writeHead(200, { 'Content-Type': types[extname(file)] ?? 'application/octet-stream' }).end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, origin: `http://127.0.0.1:${server.address().port}` };
}

export async function startBrowser() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run'],
  });
}

/**
 * Installs the fake launcher global before the page's script runs. `answers` maps a command to
 * { value } (resolves), { failure } (rejects with that text), { hold: true } (waits for release()) or
 * { by: argument, cases: { [argument value]: answer }, otherwise: answer }. Unknown commands resolve
 * with null. Tests may change window.__answers at any time. Every call is recorded in
 * window.__bridgeCalls, every link handed to the system browser in window.__openedUrls.
 */
function installFakeLauncher(answers) {
  const held = {};
  window.__answers = answers;
  window.__openedUrls = [];
  const handlers = {};
  window.__bridgeCalls = [];
  window.__release = (command, outcome) => held[command]?.(outcome);
  // The launcher hands every listener one object with the event's name and its payload.
  window.__emit = (event, payload) => (handlers[event] ?? []).forEach((handler) => handler({ event, payload }));
  const settle = (outcome, resolve, reject) => ('failure' in outcome ? reject(outcome.failure) : resolve(outcome.value ?? null));
  window.__GREYHOLLOWS__ = {
    invoke(command, args) {
      window.__bridgeCalls.push({ command, args });
      let answer = window.__answers[command] ?? { value: null };
      if (answer.by) answer = answer.cases[args[answer.by]] ?? answer.otherwise;
      return new Promise((resolve, reject) => {
        if (answer.hold) held[command] = (outcome) => settle(outcome, resolve, reject);
        else settle(answer, resolve, reject);
      });
    },
    listen(event, handler) {
      window.__bridgeCalls.push({ listen: event });
      (handlers[event] ??= []).push(handler);
      return Promise.resolve(() => {});
    },
    openUrl: (url) => {
      window.__openedUrls.push(url);
      return Promise.resolve();
    },
  };
}

/** The site's origin as the page was built with it. */
export const SITE_ORIGIN = process.env.VITE_SITE_ORIGIN || 'https://greyhollows.org';

const envelope = (data) => ({ status: 200, json: { status: 200, message: 'ok', data } });
export const NEWS = [1, 2, 3].map((n) => ({ slug: `post-${n}`, title: `News ${n}`, author: `author${n}`, age: `${n} days ago` }));

/** What the fake site answers by default: one client version and three news items. */
export const SITE = {
  clients: envelope({ clients: [{ key: 'kestrix', label: 'Kestrix', default: true }] }),
  news: envelope({ items: NEWS }),
  envelope,
};

/**
 * Answers the page's two site requests (on whichever origin they go to) from `site`: { status, json },
 * { status, body } or { hold: true }, which waits for page.releaseSite(name, answer). Every requested
 * address is recorded in page.siteRequests.
 */
async function fakeSite(page, site) {
  page.siteRequests = [];
  const held = {};
  page.releaseSite = (name, answer) => held[name](answer);
  const serve = (name) => async (route) => {
    page.siteRequests.push(route.request().url());
    let answer = site[name];
    if (answer.hold) answer = await new Promise((resolve) => (held[name] = resolve));
    const body = 'json' in answer ? JSON.stringify(answer.json) : answer.body;
    await route.fulfill({ status: answer.status, body, headers: { 'Access-Control-Allow-Origin': '*', 'Content-Type': 'application/json' } });
  };
  await page.route('**/api/launcher/clients', serve('clients'));
  await page.route('**/api/news?*', serve('news'));
}

/**
 * Opens the page at 1224 x 731, with the fake launcher when `answers` is given (none otherwise), the fake
 * site's answers `site` (merged over SITE), the page's local storage holding `storage` at start,
 * `init` (a function) run in the page before its own script, and with `clock` the page's timers on
 * Playwright's fake clock (running with real time until the test pauses it).
 */
export async function openPage(browser, origin, answers, query = '', { site = {}, storage = {}, init, clock = false } = {}) {
  const page = await browser.newPage({ viewport: { width: 1224, height: 731 } });
  if (clock) await page.clock.install();
  await fakeSite(page, { ...SITE, ...site });
  await page.addInitScript((values) => {
    if (!sessionStorage.getItem('seeded')) {
      sessionStorage.setItem('seeded', '1');
      for (const [key, value] of Object.entries(values)) localStorage.setItem(key, value);
    }
    // Records the keys the page writes, in order.
    window.__storageWrites = [];
    const setItem = Storage.prototype.setItem;
    Storage.prototype.setItem = function (key, value) {
      window.__storageWrites.push(key);
      return setItem.call(this, key, value);
    };
  }, storage);
  if (answers) await page.addInitScript(installFakeLauncher, answers);
  if (init) await page.addInitScript(init);
  await page.goto(`${origin}/launcher.html${query}`);
  return page;
}

export const calls = (page) => page.evaluate(() => window.__bridgeCalls.map((call) => call.command ?? `listen:${call.listen}`));
export const status = (page) => page.locator('.patch-message');

/** A launcher that is current, with a stored session for "ashwarden" and a launch key. */
export const SIGNED_IN = {
  check_self_update: { value: { updateAvailable: false } },
  launcher_platform: { value: { os: 'linux' } },
  auth_session: { value: { errorMessage: null, sessionExpired: false, user: { username: 'ashwarden' } } },
  fetch_one_time_key: { value: { oneTimeKey: 'k-123' } },
};

/** One server and one browser for the test file; the returned object fills in before the tests run. */
export function sharedBrowser(before, after) {
  const shared = {};
  before(async () => {
    shared.site = await startServer();
    shared.browser = await startBrowser();
  });
  after(async () => {
    await shared.browser?.close();
    shared.site?.server.close();
  });
  return shared;
}

/**
 * The usual order at start: the client list arrives before the update check answers. Use with
 * `check_self_update: { hold: true }`; waits until the page has stored the list's selection (which it
 * does, well or not, as the list arrives), then answers the check.
 */
export async function answerUpdateCheckAfterList(page, value = { updateAvailable: false }) {
  await page.waitForFunction(() => window.__storageWrites.includes('launcher.activeEpicProfile'));
  await page.evaluate((answer) => window.__release('check_self_update', { value: answer }), value);
}

/** The arguments of every call of `command` so far. */
export const argsOf = (page, command) =>
  page.evaluate((name) => window.__bridgeCalls.filter((call) => call.command === name).map((call) => call.args), command);

export const waitForStatus = (page, text) =>
  page.waitForFunction((want) => document.querySelector('.patch-message')?.textContent === want, text);

export const storageOf = (page) => page.evaluate(() => ({ ...localStorage }));

/** A signed-in page in the usual start-up order, once the session restore (with its patch check) is done. */
export async function openSignedIn(shared, answers = {}, options) {
  const page = await openPage(shared.browser, shared.site.origin, { ...SIGNED_IN, ...answers, check_self_update: { hold: true } }, '', options);
  await answerUpdateCheckAfterList(page);
  await waitForStatus(page, 'Launcher ready. Sign in completed.');
  return page;
}
