// The launcher end to end, as a player uses it: the real window under X, its page and native
// commands, against the local test site with a generated game client. xdotool clicks and types;
// the page probe (page_probe.js), through the page's console, tells the test what the page shows and where its controls are.
// Flow: signed-out start with the login dialog, sign-in, the unsupported-client dialog (no
// client beside the launcher), the client folder typed into the settings, the automatic patch
// 0 -> 2 with the progress display reaching 100, a repack from the settings, the game start
// with the site's arguments and the one-time key, and the launcher's exit with code 0.
// A screenshot of every step goes to the screenshot folder. The test site takes a free port;
// the test page reads its origin from the global that the injected script sets first.
//   node launcher_e2e.mjs --launcher F --test-site F --make-demo-site F --kxtool F
//                         --probe F --screenshots DIR
// Needs an X display and a D-Bus session with an unlocked keyring (scripts/test-in-session.sh);
// without a display it exits with 77 (skipped).
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { parseArgs } from 'node:util';

const { values: opt } = parseArgs({
  options: Object.fromEntries(
    ['launcher', 'test-site', 'make-demo-site', 'kxtool', 'probe', 'screenshots'].map((name) => [name, { type: 'string' }]),
  ),
});
if (!process.env.DISPLAY) {
  console.log('needs an X display');
  process.exit(77);
}

let origin = ''; // the test site's, once it runs
const root = mkdtempSync(join(tmpdir(), 'launcher-e2e-'));
const siteData = join(root, 'site');
const DOWNLOAD_MAY_END = 'download-may-end'; // written into siteData to let the patch download go on
const client = join(root, 'client');
const home = join(root, 'home');
mkdirSync(home);
mkdirSync(opt.screenshots, { recursive: true });
const started = Date.now();
const children = [];

const log = (line) => console.log(`[${((Date.now() - started) / 1000).toFixed(1)}s] ${line}`);
function fail(message) {
  throw new Error(message);
}

// --- the site and the client ---------------------------------------------------------------
// A port that is free a moment before the site binds it; should another program take it in
// between, the site cannot bind and the next attempt takes another port.
function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function startSite(port) {
  const site = spawn(opt['test-site'], [siteData, String(port)], { stdio: ['ignore', 'pipe', 'pipe'] });
  children.push(site);
  return new Promise((resolve, reject) => {
    let errors = '';
    site.stderr.on('data', (chunk) => (errors += chunk));
    createInterface({ input: site.stdout }).once('line', (line) => (line.startsWith('http://127.0.0.1:') ? resolve(line) : reject(new Error(line))));
    site.once('exit', (code) => reject(new Error(`test site ended with ${code}: ${errors}`)));
  });
}

// The site reads its patch files when it starts, so its data (whose patch and update addresses
// name the site) is written first, for the port it is about to bind.
async function prepareSite() {
  for (let attempt = 1; ; attempt += 1) {
    const port = await freePort();
    origin = `http://127.0.0.1:${port}`;
    rmSync(siteData, { recursive: true, force: true });
    rmSync(client, { recursive: true, force: true });
    execFileSync(opt['make-demo-site'], [siteData, client, origin]);
    // Patch files trickle out, and stop after their first bytes until the test has taken the
    // download's screenshot, so the download can be seen in progress.
    writeFileSync(join(siteData, 'patch-file-pace.json'), JSON.stringify({ chunkBytes: 512, delayMs: 120, holdUntil: DOWNLOAD_MAY_END }));
    try {
      await startSite(port);
      break;
    } catch (error) {
      if (attempt === 5) throw error;
      log(`port ${port} was taken meanwhile: ${error.message}`);
    }
  }
  // The page's site origin first, then the probe.
  const script = join(root, 'injected.js');
  writeFileSync(script, `globalThis.launcherTestSiteOrigin = ${JSON.stringify(origin)};\n${readFileSync(opt.probe, 'utf8')}`);
  return script;
}

// --- the launcher and what its page shows ---------------------------------------------------
let current = null; // the page's latest snapshot
const patchEvents = []; // every patch progress payload the page received, in order
let waiters = [];
let launcherExit = null;
let launcherErrors = '';

function startLauncher(script) {
  const env = { ...process.env, HOME: home };
  delete env.XDG_DATA_HOME;
  delete env.XDG_CACHE_HOME;
  delete env.XDG_CONFIG_HOME;
  Object.assign(env, {
    ZQ_LAUNCHER_AUTH_BASE_URL: origin,
    ZQ_LAUNCHER_UPDATE_URL: `${origin}/launcher/linux/version.json`,
    ZQ_LAUNCHER_TEST_SCRIPT: script,
  });
  const launcher = spawn(opt.launcher, [], { env, stdio: ['ignore', 'inherit', 'pipe'] });
  children.push(launcher);
  // WebKit writes the page's console lines to standard error.
  createInterface({ input: launcher.stderr }).on('line', (line) => {
    const event = line.indexOf('CONSOLE LOG E2E-EVENT {');
    if (event >= 0) {
      patchEvents.push(JSON.parse(line.slice(event + 22)));
      return;
    }
    const at = line.indexOf('CONSOLE LOG E2E {');
    if (at < 0) {
      launcherErrors += `${line}\n`;
      return;
    }
    current = JSON.parse(line.slice(at + 16));
    notify();
  });
  launcherExit = new Promise((resolve) => launcher.once('exit', (code, signal) => resolve({ code, signal })));
  launcherExit.then(notify);
  return launcher;
}

function notify() {
  waiters = waiters.filter((waiter) => !waiter());
}

// Resolves with the first snapshot (the current one included) that `test` accepts. The limits
// are generous: on a loaded machine the first paint alone can take many seconds.
function waitFor(description, test, seconds = 60) {
  log(`waiting: ${description}`);
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      reject(new Error(`timed out waiting for ${description}; page shows ${JSON.stringify(current)}\n${launcherErrors}`));
    }, seconds * 1000);
    const check = () => {
      if (current && test(current)) {
        clearTimeout(timer);
        resolve(current);
        return true;
      }
      return false;
    };
    if (!check()) waiters.push(check);
  });
}

const dialog = (page, title) => page.dialogs.find((entry) => entry.title === title);
const noDialog = (page) => page.dialogs.length === 0;

// --- input and screenshots ------------------------------------------------------------------
let window = '';
const xdotool = (...args) => execFileSync('xdotool', args.map(String), { encoding: 'utf8' }).trim();

function click(point, what) {
  if (!point) fail(`nothing to click for ${what}; page shows ${JSON.stringify(current)}`);
  log(`click ${what} at ${point}`);
  xdotool('mousemove', '--window', window, point[0], point[1], 'click', 1);
}

// Keys go to the window that has the input focus (the launcher's, see run), through XTEST.
// On a slow machine (a sanitizer build under load) keys can arrive before the click has moved
// the focus and go nowhere: a field that still reads what it did, or reads something other than
// a beginning of the text, is cleared and typed again. While it reads a beginning, the page is
// still taking the keys in (on a loaded machine that takes many seconds): typing again then
// would mix old keys with new.
async function typeInto(dialogTitle, field, text, shown = text) {
  const reads = (p) => dialog(p, dialogTitle)?.fields[field] ?? '';
  for (let attempt = 1; ; ++attempt) {
    const before = reads(current);
    click(dialog(current, dialogTitle).controls[field], field);
    xdotool('key', 'ctrl+a', 'BackSpace');
    xdotool('type', '--delay', 15, text);
    let page;
    try {
      page = await waitFor(`${field} to read ${shown}`, (p) => reads(p) === shown || (reads(p) !== before && !shown.startsWith(reads(p))));
    } catch (error) {
      if (attempt === 3) throw error;
      continue;
    }
    if (reads(page) === shown) return;
    if (attempt === 3) fail(`${field} reads ${reads(page)} after three tries to type ${shown}`);
  }
}

// The window shows a change of the page a moment after the probe reports it; the first
// pictures after start take longer.
const settle = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

let shot = 0;
async function screenshot(name, settleMs = 500) {
  await settle(settleMs);
  const file = join(opt.screenshots, `${String(++shot).padStart(2, '0')}-${name}.png`);
  execFileSync('import', ['-window', window, file]);
  log(`screenshot ${file}`);
}

// --- the flow -------------------------------------------------------------------------------
async function run() {
  const launcher = startLauncher(await prepareSite());
  window = xdotool('search', '--sync', '--onlyvisible', '--pid', launcher.pid, '--name', '^Launcher$').split('\n')[0];
  xdotool('windowfocus', '--sync', window);

  // Signed out: the login dialog over the shell, the news from the site behind it.
  let page = await waitFor('the login dialog', (p) => p.loaded && dialog(p, 'Login to Grey Hollows') && p.status === 'Login required before starting.');
  await waitFor('the news from the site', (p) => p.news.includes('The Ashen Road opens'));
  if (page.launchButton !== 'Launch' || page.controls.Launch) fail(`launch offered while signed out: ${JSON.stringify(page)}`);
  await screenshot('signed-out-login', 2500);

  // Sign in. No client sits beside the launcher, so the patch check finds no supported client.
  await typeInto('Login to Grey Hollows', '#login-username', 'demo');
  await typeInto('Login to Grey Hollows', '#login-password', 'demo-pass', '*********');
  xdotool('key', 'Return');
  page = await waitFor('the unsupported-client dialog', (p) => dialog(p, 'No Supported Client Found'));
  if (!page.signedInAs || page.signedInAs !== 'demo') fail(`not signed in as demo: ${JSON.stringify(page)}`);
  await screenshot('signed-in-no-client');

  // The client folder, typed into the settings; saving checks it and finds patch 0 -> 2.
  click(dialog(page, 'No Supported Client Found').controls['Open Config'], 'Open Config');
  page = await waitFor('the settings dialog', (p) => dialog(p, 'Configuration'));
  await typeInto('Configuration', '#client-folder', client);
  await screenshot('settings-client-folder');
  click(dialog(current, 'Configuration').controls.Save, 'Save');
  page = await waitFor('the patch found', (p) => noDialog(p) && p.status === 'Patch 0 -> 2 is ready to download.');
  await screenshot('patch-ready');

  // Saving the settings again checks with automatic download: download, apply, repack.
  click(page.controls.Config, 'Config');
  page = await waitFor('the settings dialog', (p) => dialog(p, 'Configuration'));
  const patchStart = patchEvents.length;
  click(dialog(page, 'Configuration').controls.Save, 'Save');
  await waitFor('the download under way', (p) => p.percent > 0 && p.percent < 50 && p.bars[1] === p.percent, 60);
  await screenshot('patch-downloading');
  if (current.percent >= 50) fail(`the download ended before its screenshot: ${JSON.stringify(current)}`);
  writeFileSync(join(siteData, DOWNLOAD_MAY_END), '');
  page = await waitFor('the patch applied', (p) => p.status === 'Patch applied and client data repacked. Launcher ready.', 120);
  expectPatchEvents(patchEvents.slice(patchStart));
  if (page.percent !== 100 || page.bars.join() !== '100,100') fail(`patch did not end at 100: ${JSON.stringify(page)}`);
  await screenshot('patch-applied');
  expectCommand('record', [client], /"patchVersion": 2/);
  expectCommand('cat', [client, 'text/intro.txt'], /^Welcome back to Grey Hollows\. The ashen road is open\.\n$/);

  // A repack from the settings dialog.
  click(page.controls.Config, 'Config');
  page = await waitFor('the settings dialog', (p) => dialog(p, 'Configuration'));
  const repackStart = patchEvents.length;
  click(dialog(page, 'Configuration').controls.Repack, 'Repack');
  page = await waitFor('the repack done', (p) => p.status === 'Client data files repacked.', 60);
  if (!patchEvents.slice(repackStart).some((event) => event.stage === 'repacking')) {
    fail('the page received no repack progress');
  }
  if (page.percent !== 100 || page.metrics[1] !== 'Repack complete') fail(`repack not shown as complete: ${JSON.stringify(page)}`);
  await screenshot('repacked');
  click(dialog(page, 'Configuration').controls.Cancel, 'Cancel');

  // The game start: the stand-in client records its arguments and working folder.
  page = await waitFor('Start Game enabled', (p) => noDialog(p) && p.controls['Start Game']);
  await screenshot('ready-to-start');
  click(page.controls['Start Game'], 'Start Game');
  const ended = await Promise.race([launcherExit, new Promise((resolve) => setTimeout(() => resolve(null), 60000))]);
  if (!ended) fail(`the launcher did not end after the game start; page shows ${JSON.stringify(current)}`);
  if (ended.code !== 0) fail(`launcher ended with ${ended.code ?? ended.signal}, expected 0\n${launcherErrors}`);
  log('launcher ended with exit code 0');

  const args = await readRecorded(join(client, 'RErudu.args'));
  const keys = await (await fetch(`${origin}/test/one-time-keys`)).json();
  const expected = ['/realm:127.0.0.1', '/lang:en', '/account:demo', `/password:${keys.at(-1)}`];
  if (keys.length === 0 || args.join('\n') !== expected.join('\n')) {
    fail(`game arguments ${JSON.stringify(args)}, expected ${JSON.stringify(expected)} (keys issued ${JSON.stringify(keys)})`);
  }
  const folder = readFileSync(join(client, 'RErudu.cwd'), 'utf8').trim();
  const real = execFileSync('realpath', [client], { encoding: 'utf8' }).trim();
  if (folder !== real) fail(`game started in ${folder}, expected ${real}`);
  log(`game started in its folder with ${JSON.stringify(args)}`);
}

// Every phase came, in order, and ended complete. Download and apply only rise; the repack's
// per-record events come from parallel pack jobs and may arrive out of order, so within the
// repack the count may step back a little.
function expectPatchEvents(events) {
  const phases = [
    ['download', ['downloading', 'downloaded']],
    ['apply', ['applying', 'applied']],
    ['repack', ['repacking', 'repacked']],
  ];
  const phaseOf = (event) => phases.findIndex(([, stages]) => stages.includes(event.stage));
  const steps = events.filter((event) => phaseOf(event) >= 0);
  const shown = steps.map((event) => `${event.stage} ${event.totalDownloaded}/${event.total}`).join(', ');
  for (const [index, [phase]] of phases.entries()) {
    if (!steps.some((event) => phaseOf(event) === index)) fail(`patch: no ${phase} event among ${shown}`);
  }
  const back = steps.findIndex((event, i) => {
    if (i === 0) return false;
    const [phase, previous] = [phaseOf(event), phaseOf(steps[i - 1])];
    return phase < previous || (phase === previous && phase < phases.length - 1 && event.totalDownloaded < steps[i - 1].totalDownloaded);
  });
  if (back > 0) fail(`patch: progress went back at event ${back}: ${shown}`);
  const last = steps.at(-1);
  if (last.stage !== 'repacked' || last.totalDownloaded !== last.total) fail(`patch: did not end complete: ${shown}`);
  log(`patch progress: ${shown}`);
}

function expectCommand(command, args, pattern) {
  const output = execFileSync(opt.kxtool, [command, ...args], { encoding: 'utf8' });
  if (!pattern.test(output)) fail(`kxtool ${command}: ${output} does not match ${pattern}`);
}

// The game runs on its own after the launcher ended: wait for its record.
async function readRecorded(file) {
  for (let i = 0; i < 600 && !existsSync(file); i += 1) await new Promise((resolve) => setTimeout(resolve, 100));
  if (!existsSync(file)) fail(`the game client was not started: no ${file}`);
  return readFileSync(file, 'utf8').replace(/\n$/, '').split('\n');
}

let code = 0;
try {
  await run();
  log('end-to-end flow passed');
} catch (error) {
  console.error(`FAIL: ${error.message}`);
  try {
    if (window) await screenshot('failure');
  } catch {
    // the window may be gone
  }
  code = 1;
} finally {
  for (const child of children) if (child.exitCode === null) child.kill();
  rmSync(root, { recursive: true, force: true });
}
process.exit(code);
