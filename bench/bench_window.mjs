// The launcher's window against a bare web view of our own (bare_webview, one static page), both
// real windows on the X display: the repack of a 100,000-entry client in the window against the
// same repack through launcher-invoke, idle CPU over 10 s (signed out with the sign-in dialog
// open, and signed in), PSS of each program with its web processes, start to first page pixels
// and to the page fully drawn, and the page script's size. For comparison, idle CPU again with
// the featured slides held still, which shows what the slide changes and their fades cost.
// Prints medians of RUNS runs and their ratios, each beside its target; lower is better
// everywhere. Asserts nothing.
//   node bench_window.mjs BUILD_DIR [RUNS=5]
// Needs an X display and a D-Bus session with an unlocked keyring (bench_window.sh gives both).
import { execFileSync, spawn } from 'node:child_process';
import { copyFileSync, cpSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const build = resolve(process.argv[2] ?? 'build');
const runs = Number(process.argv[3] ?? 5);
const port = 38766; // the site origin built into launcher-bench (LAUNCHER_BENCH_PORT)
const only = new Set((process.env.BENCH_ONLY ?? 'bare,out,in,held,repack').split(','));
const tool = (path) => join(build, path);
const origin = `http://127.0.0.1:${port}`;
const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));
const root = mkdtempSync(join(tmpdir(), 'launcher-bench-window-'));
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const median = (values) => {
  const sorted = values.filter((v) => Number.isFinite(v)).sort((a, b) => a - b);
  if (sorted.length === 0) return NaN;
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// --- processes ------------------------------------------------------------------------------
function processTree(pid) {
  const pids = [pid];
  for (let i = 0; i < pids.length; i++) {
    try {
      for (const task of readdirSync(`/proc/${pids[i]}/task`)) {
        const children = readFileSync(`/proc/${pids[i]}/task/${task}/children`, 'utf8').trim();
        if (children) pids.push(...children.split(' ').map(Number));
      }
    } catch {
      // the process has ended
    }
  }
  return pids;
}

function cpuSeconds(pids) {
  let ticks = 0;
  for (const pid of pids) {
    try {
      const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(')').pop().trim().split(' ');
      ticks += Number(fields[11]) + Number(fields[12]); // utime, stime
    } catch {
      // the process has ended
    }
  }
  return ticks / ticksPerSecond;
}

function pssBytes(pids) {
  let kib = 0;
  for (const pid of pids) {
    try {
      kib += Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))[1]);
    } catch {
      // the process has ended
    }
  }
  return kib * 1024;
}

// Starts a window program and watches it: first pixels, the drawn time (epoch ms in a line that
// matches `marker`), then, once it idles (10 s from 5 s after start, or from 1 s after it was
// drawn when that is later, as on a loaded machine), its CPU over those 10 s and its PSS at
// their start. `onLine` sees every output line.
async function watchWindow({ command, env, title, marker, onLine = () => {} }) {
  const started = Date.now();
  const child = spawn(command, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  const watcher = spawn(tool('bench/first_pixels'), [title], { stdio: ['ignore', 'pipe', 'inherit'] });
  let pixels = NaN;
  let drawn = NaN;
  watcher.stdout.on('data', (chunk) => {
    const found = /pixels (\d+)/.exec(String(chunk));
    if (found) pixels = Number(found[1]) - started;
  });
  let pending = '';
  const read = (chunk) => {
    pending += chunk;
    const lines = pending.split('\n');
    pending = lines.pop();
    for (const line of lines) {
      const found = marker.exec(line);
      if (found && !Number.isFinite(drawn)) drawn = Number(found[1]) - started;
      onLine(line);
    }
  };
  child.stdout.on('data', read);
  child.stderr.on('data', read);
  while (!Number.isFinite(drawn) && Date.now() - started < 30000) await sleep(50);
  const idleFrom = Math.max(5000, (Number.isFinite(drawn) ? drawn : 30000) + 1000);
  await sleep(idleFrom - (Date.now() - started));
  const pss = pssBytes(processTree(child.pid));
  const cpuStart = cpuSeconds(processTree(child.pid));
  await sleep(idleFrom + 10000 - (Date.now() - started));
  const cpuEnd = cpuSeconds(processTree(child.pid));
  const ended = new Promise((done) => child.once('exit', done));
  child.kill('SIGTERM');
  watcher.kill('SIGTERM');
  await ended;
  return { pixels, drawn, cpuPercent: ((cpuEnd - cpuStart) / 10) * 100, pss };
}

function launcherEnv(home, script) {
  const env = { ...process.env, HOME: home };
  for (const name of ['XDG_DATA_HOME', 'XDG_CACHE_HOME', 'XDG_CONFIG_HOME']) delete env[name];
  return Object.assign(env, {
    ZQ_LAUNCHER_AUTH_BASE_URL: origin,
    ZQ_LAUNCHER_UPDATE_URL: `${origin}/launcher/linux/version.json`,
    ZQ_LAUNCHER_TEST_SCRIPT: script,
  });
}

function invoke(home, command, args, stdout = 'pipe') {
  const started = process.hrtime.bigint();
  execFileSync(tool('launcher-invoke'), [command, JSON.stringify(args)], {
    env: launcherEnv(home, ''),
    stdio: ['ignore', stdout, 'inherit'],
  });
  return Number(process.hrtime.bigint() - started) / 1e6;
}

function probe(name, { repackFolder = null, holdSlides = false } = {}) {
  const file = join(root, `${name}.js`);
  const source = readFileSync(join(here, 'window_probe.js'), 'utf8')
    .replace('const BENCH_REPACK_FOLDER = null;', `const BENCH_REPACK_FOLDER = ${JSON.stringify(repackFolder)};`)
    .replace('const BENCH_HOLD_SLIDES = false;', `const BENCH_HOLD_SLIDES = ${holdSlides};`);
  writeFileSync(file, source);
  return file;
}

function freshHome(name) {
  const home = join(root, name);
  rmSync(home, { recursive: true, force: true });
  mkdirSync(home);
  return home;
}

// --- the site, the clients and the programs -------------------------------------------------
const siteData = join(root, 'site');
const client = join(root, 'client');
execFileSync(tool('make-demo-site'), [siteData, client, origin]);
const site = spawn(tool('test-site'), [siteData, String(port)], { stdio: ['ignore', 'pipe', 'inherit'] });
await new Promise((done, fail) => {
  site.stdout.once('data', (chunk) => (String(chunk).startsWith('http') ? done() : fail(new Error(String(chunk)))));
  site.once('exit', (code) => fail(new Error(`test site ended with ${code} (is port ${port} in use?)`)));
});
const launcher = tool('bench/launcher-bench');
const launcherTitle = 'Launcher';
const drawnLine = /CONSOLE LOG BENCH drawn (\d+)/;
const results = { bare: [], out: [], in: [], outHeld: [], inHeld: [], windowRepack: [], invokeRepack: [] };

try {
  for (let run = 0; run < runs; run++) {
    if (only.has('bare')) {
      results.bare.push(await watchWindow({ command: tool('bench/bare_webview'), env: { ...process.env, HOME: freshHome('bare') }, title: 'Bare web view', marker: /loaded (\d+)/ }));
    }
    if (only.has('out')) {
      results.out.push(await watchWindow({ command: launcher, env: launcherEnv(freshHome('signed-out'), probe('drawn')), title: launcherTitle, marker: drawnLine }));
    }
    if (only.has('held')) {
      results.outHeld.push(await watchWindow({ command: launcher, env: launcherEnv(freshHome('signed-out'), probe('held', { holdSlides: true })), title: launcherTitle, marker: drawnLine }));
    }
    process.stderr.write(`run ${run + 1} of ${runs} (signed out) done\n`);
  }

  // Signed in from here on: the session sits in the keyring, and a launcher beside the patched
  // client finds it with no settings, so no dialog opens.
  const signedInHome = freshHome('signed-in');
  invoke(signedInHome, 'login', { username: 'demo', password: 'demo-pass' });
  invoke(signedInHome, 'download_game_patches', { clientFolder: client, clientVersionKey: '' });
  const besideClient = join(client, 'launcher-bench');
  copyFileSync(launcher, besideClient);
  const repackClient = join(root, 'repack-client');
  cpSync(client, repackClient, { recursive: true });
  execFileSync(tool('bench/make_bench_client'), [repackClient, '100000', '64']);

  for (let run = 0; run < runs; run++) {
    if (only.has('in')) {
      results.in.push(await watchWindow({ command: besideClient, env: launcherEnv(signedInHome, probe('drawn')), title: launcherTitle, marker: drawnLine }));
    }
    if (only.has('held')) {
      results.inHeld.push(await watchWindow({ command: besideClient, env: launcherEnv(signedInHome, probe('held', { holdSlides: true })), title: launcherTitle, marker: drawnLine }));
    }
    if (only.has('repack')) {
      let repackMs = NaN;
      await watchWindow({
        command: besideClient,
        env: launcherEnv(signedInHome, probe('repack', { repackFolder: repackClient })),
        title: launcherTitle,
        marker: drawnLine,
        onLine: (line) => {
          const found = /CONSOLE LOG BENCH (repack|failed) (.*)/.exec(line);
          if (found) repackMs = found[1] === 'repack' ? Number(found[2]) : (process.stderr.write(`${line}\n`), NaN);
        },
      });
      results.windowRepack.push(repackMs);
      results.invokeRepack.push(invoke(signedInHome, 'repack_client', { clientFolder: repackClient, clientVersionKey: '' }, 'ignore'));
    }
    process.stderr.write(`run ${run + 1} of ${runs} (signed in) done\n`);
  }
} finally {
  site.kill('SIGTERM');
}

// --- the table ------------------------------------------------------------------------------
const m = (list, key) => median(list.map((entry) => entry[key]));
const scriptBytes = (() => {
  const assets = join(build, 'ui', 'dist', 'assets');
  const script = readdirSync(assets).find((name) => name.endsWith('.js'));
  return statSync(join(assets, script)).size;
})();
const mib = (bytes) => `${(bytes / 1048576).toFixed(1)} MiB`;
const s = (ms) => `${(ms / 1000).toFixed(3)} s`;
const percent = (list) => `${m(list, 'cpuPercent').toFixed(2)} %`;
const repackRatio = median(results.windowRepack) / median(results.invokeRepack);
const pssOut = m(results.out, 'pss') / m(results.bare, 'pss');
const pssIn = m(results.in, 'pss') / m(results.bare, 'pss');
const pixels = m(results.out, 'pixels') / m(results.bare, 'pixels');
// Each row: measure, launcher, reference, ratio, target, whether the target is met (null: a row
// for comparison, with no target).
const rows = [
  ['repack of 100,000 entries: window / launcher-invoke', s(median(results.windowRepack)), s(median(results.invokeRepack)), repackRatio, '<= 1.5x', repackRatio <= 1.5],
  ['idle CPU over 10 s, signed out (% of one core)', percent(results.out), percent(results.bare), null, '<= 2 %', m(results.out, 'cpuPercent') <= 2],
  ['idle CPU over 10 s, signed in (% of one core)', percent(results.in), percent(results.bare), null, '<= 2 %', m(results.in, 'cpuPercent') <= 2],
  ['  the same with the slides held, signed out', percent(results.outHeld), percent(results.bare), null, 'for comparison', null],
  ['  the same with the slides held, signed in', percent(results.inHeld), percent(results.bare), null, 'for comparison', null],
  ['PSS when idle, signed out / bare web view', mib(m(results.out, 'pss')), mib(m(results.bare, 'pss')), pssOut, '<= 1.2x', pssOut <= 1.2],
  ['PSS when idle, signed in / bare web view', mib(m(results.in, 'pss')), mib(m(results.bare, 'pss')), pssIn, '<= 1.2x', pssIn <= 1.2],
  ['start to first page pixels / bare web view', s(m(results.out, 'pixels')), s(m(results.bare, 'pixels')), pixels, '<= 1.1x', pixels <= 1.1],
  ['start to page fully drawn (bare: loaded)', s(m(results.out, 'drawn')), s(m(results.bare, 'drawn')), null, '<= 0.8 s', m(results.out, 'drawn') <= 800],
  ['page script bytes, raw', String(scriptBytes), '88472', scriptBytes / 88472, '<= 88,472 bytes', scriptBytes <= 88472],
];
console.log(`window benchmark, medians of ${runs} runs; lower is better everywhere`);
console.log('idle: the 10 s from 5 s after start, or from 1 s after the page was fully drawn when later');
console.log(`${'measure'.padEnd(54)}${'launcher'.padStart(12)}${'reference'.padStart(12)}${'ratio'.padStart(9)}  target`);
for (const [name, launcherValue, reference, ratio, target, met] of rows) {
  const shown = ratio === null ? '' : Number.isFinite(ratio) ? `${ratio.toFixed(2)}x` : 'n/a';
  const verdict = met === null ? '' : `: ${met ? 'met' : 'NOT met'}`;
  console.log(`${name.padEnd(54)}${launcherValue.padStart(12)}${reference.padStart(12)}${shown.padStart(9)}  ${target}${verdict}`);
}
rmSync(root, { recursive: true, force: true });
