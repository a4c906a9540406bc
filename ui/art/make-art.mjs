// Draws the page's pictures (backdrop, logo, two slide pictures) with ImageMagick. Deterministic: a
// fixed-seed generator shapes every ridge and ember, so running it again gives the same pictures.
// Usage: node art/make-art.mjs   (writes into public/images/)
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const CONVERT = '/usr/bin/convert'; // ImageMagick itself, not a stand-in earlier on the PATH
const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const out = join(root, 'public/images');
const forum = join(root, 'node_modules/@fontsource/forum/files/forum-latin-400-normal.woff');
const work = mkdtempSync(join(tmpdir(), 'launcher-art-'));

function random(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 4294967296;
  };
}

/** A ridge line by midpoint displacement: points across the width, roughness halving each level. */
function ridge(rand, width, base, amplitude, levels = 8) {
  let points = [base + (rand() - 0.5) * amplitude, base + (rand() - 0.5) * amplitude];
  let spread = amplitude;
  for (let level = 0; level < levels; level++) {
    const next = [];
    for (let i = 0; i < points.length - 1; i++) {
      next.push(points[i], (points[i] + points[i + 1]) / 2 + (rand() - 0.5) * spread);
    }
    next.push(points[points.length - 1]);
    points = next;
    spread *= 0.55;
  }
  const step = width / (points.length - 1);
  return points.map((y, i) => [Math.round(i * step), Math.round(y)]);
}

function polygon(points, width, height) {
  const all = [...points, [width, height], [0, height]];
  return `polygon ${all.map(([x, y]) => `${x},${y}`).join(' ')}`;
}

function convert(args) {
  execFileSync(CONVERT, args, { stdio: 'inherit' });
}

/**
 * A dusk landscape: warm sky with an ember glow, ridges from hazy to black, a watchtower on the nearest
 * cliff, and drifting embers. Returns the path of a PNG of the given size.
 */
function landscape(name, { width, height, seed, glow, horizon, tower, embers }) {
  const rand = random(seed);
  const sky = join(work, `${name}-sky.png`);
  // The glow is the centre of a radial gradient twice the picture's size, cropped so that it sits at `glow`.
  convert([
    '-size', `${width}x${height}`, 'gradient:#120d0b-#3d1d10',
    '(', '-size', `${width * 2}x${height * 2}`, 'radial-gradient:#b4643a-#000000',
    '-crop', `${width}x${height}+${Math.round(width - glow[0])}+${Math.round(height - glow[1])}`, '+repage', ')',
    '-compose', 'screen', '-composite', sky,
  ]);

  const layers = [
    { fill: '#5a2d1b', base: horizon - height * 0.16, amp: height * 0.22, blur: 3 },
    { fill: '#3b1e14', base: horizon - height * 0.06, amp: height * 0.2, blur: 2 },
    { fill: '#24140f', base: horizon + height * 0.06, amp: height * 0.18, blur: 1 },
    { fill: '#120b09', base: horizon + height * 0.2, amp: height * 0.16, blur: 0 },
  ];
  let current = sky;
  layers.forEach((layer, index) => {
    const points = ridge(rand, width, layer.base, layer.amp);
    const shape = join(work, `${name}-ridge${index}.png`);
    const draw = ['-size', `${width}x${height}`, 'xc:none', '-fill', layer.fill, '-draw', polygon(points, width, height)];
    if (index === layers.length - 1 && tower) {
      const [tx] = tower;
      const ty = points[Math.round((tx / width) * (points.length - 1))][1];
      const w = Math.round(width * 0.018);
      const h = Math.round(height * 0.17);
      draw.push('-draw', `rectangle ${tx - w},${ty - h} ${tx + w},${ty + 4}`);
      draw.push('-draw', `polygon ${tx - w - 8},${ty - h} ${tx},${ty - h - Math.round(h * 0.45)} ${tx + w + 8},${ty - h}`);
      draw.push('-fill', '#f2a25c', '-draw', `rectangle ${tx - 3},${ty - Math.round(h * 0.72)} ${tx + 3},${ty - Math.round(h * 0.62)}`);
    }
    if (layer.blur) draw.push('-blur', `0x${layer.blur}`);
    draw.push(shape);
    convert(draw);
    const next = join(work, `${name}-stage${index}.png`);
    convert([current, shape, '-compose', 'over', '-composite', next]);
    current = next;
  });

  const sparks = ['-size', `${width}x${height}`, 'xc:none'];
  for (let i = 0; i < embers; i++) {
    const x = Math.round(rand() * width);
    const y = Math.round(height * (0.25 + rand() * 0.7));
    const r = 0.8 + rand() * 2.2;
    const colour = rand() > 0.5 ? '#ffb36b' : '#ff7a36';
    sparks.push('-fill', colour, '-draw', `circle ${x},${y} ${x + r},${y}`);
  }
  const sparkLayer = join(work, `${name}-sparks.png`);
  convert([...sparks, '(', '+clone', '-blur', '0x4', ')', '-compose', 'screen', '-composite', sparkLayer]);
  const result = join(work, `${name}.png`);
  convert([current, sparkLayer, '-compose', 'screen', '-composite', '-alpha', 'off', result]);
  return result;
}

function webp(source, target, extra = []) {
  mkdirSync(dirname(target), { recursive: true });
  convert([source, ...extra, '-quality', '82', '-define', 'webp:method=6', target]);
}

function logo(target) {
  const width = 1171;
  const height = 518;
  const mask = join(work, 'logo-mask.png');
  convert([
    '-size', `${width}x${height}`, 'xc:none', '-font', forum, '-pointsize', '210', '-gravity', 'center',
    '-fill', 'white', '-annotate', '+0-40', 'Grey Hollows',
    '-stroke', 'white', '-strokewidth', '3', '-draw', `line 300,392 545,392`, '-draw', `line 626,392 871,392`,
    '-draw', `polygon 585,370 607,392 585,414 563,392`, mask,
  ]);
  const gold = join(work, 'logo-gold.png');
  convert([mask, '(', '-size', `${width}x${height}`, 'gradient:#f6e3bd-#c7783f', ')', '-compose', 'src-in', '-composite', gold]);
  const shadow = join(work, 'logo-shadow.png');
  convert([mask, '-fill', '#1a0c06', '-colorize', '100', '-channel', 'A', '-morphology', 'dilate', 'disk:4', '-blur', '0x6', '+channel', shadow]);
  const glow = join(work, 'logo-glow.png');
  convert([mask, '-fill', '#e0773a', '-colorize', '100', '-channel', 'A', '-blur', '0x18', '-evaluate', 'multiply', '0.55', '+channel', glow]);
  const result = join(work, 'logo.png');
  convert([glow, shadow, '-compose', 'over', '-composite', gold, '-compose', 'over', '-composite', result]);
  webp(result, target);
}

/**
 * The backdrop as the panels see it through their 6px blur: the picture's own filter (saturate 0.92,
 * brightness 0.68, opacity 0.98 over the near-black page) baked in, then blurred. Drawn once here, so
 * the window never blurs anything while it runs. Half size: a blurred picture loses nothing by it.
 */
function blurredBackdrop(source, target) {
  const saturate = 0.92;
  const scale = 0.68 * 0.98;
  const [r, g, b] = [0.213, 0.715, 0.072];
  const row = (own, ...weights) => weights.map((w, i) => ((i === own ? w + (1 - w) * saturate : w * (1 - saturate)) * scale).toFixed(5));
  const matrix = [row(0, r, g, b), row(1, r, g, b), row(2, r, g, b)].flat().join(' ');
  // The window shows the 1536 x 880 picture covering 1224 x 731 (scale 0.8307), so 6 window pixels
  // are 7.22 picture pixels, 3.61 at half size.
  webp(source, target, ['-resize', '50%', '-color-matrix', matrix, '-gaussian-blur', '0x3.61']);
}

try {
  const backdrop = landscape('backdrop', {
    width: 1536, height: 880, seed: 7, glow: [980, 430], horizon: 560, tower: [1180], embers: 160,
  });
  webp(backdrop, join(out, 'launcher/background.webp'));
  blurredBackdrop(backdrop, join(out, 'launcher/background-blurred.webp'));
  logo(join(out, 'launcher/logo.webp'));
  const lantern = landscape('progress', {
    width: 960, height: 640, seed: 31, glow: [300, 300], horizon: 380, tower: null, embers: 90,
  });
  webp(lantern, join(out, 'progress.webp'));
  const road = landscape('support', {
    width: 960, height: 640, seed: 113, glow: [640, 260], horizon: 360, tower: [700], embers: 70,
  });
  webp(road, join(out, 'support.webp'));
} finally {
  rmSync(work, { recursive: true, force: true });
}
