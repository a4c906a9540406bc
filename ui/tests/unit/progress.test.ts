import { describe, expect, test } from 'vitest';
import { clampProgress } from '../../src/components/ProgressBar';
import { footerView } from '../../src/progress/footerView';
import { patchEventEffect, updateBusyFromEvent } from '../../src/progress/progressEvents';
import { initialProgress, progressPresets } from '../../src/progress/progressRecord';
import { formatSize } from '../../src/progress/sizeFormat';

describe('size format', () => {
  test.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1048575, '1024.0 KB'],
    [1048576, '1.0 MB'],
    [1310720, '1.3 MB'],
    ['not a number', '0 B'],
    [undefined, '0 B'],
  ])('%s bytes read %s', (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });
});

describe('game patch progress event', () => {
  const base = { currentFile: 'data.001', fileIndex: 0, fileCount: 2, currentDownloaded: 512, currentTotal: 1024 };
  test.each([
    { name: 'download runs over 0-50', stage: 'downloading', mode: 'manual', done: 1, total: 2, percent: 25 },
    { name: 'apply runs over 50-90', stage: 'applying', mode: 'patch', done: 1, total: 2, percent: 70 },
    { name: 'patch repack runs over 90-100', stage: 'repacking', mode: 'patch', done: 1, total: 2, percent: 95 },
    { name: 'manual repack runs over 0-100', stage: 'repacked', mode: 'manual', done: 1, total: 2, percent: 50 },
    { name: 'finished repack is 100 in either mode', stage: 'repacked', mode: 'patch', done: 2, total: 2, percent: 100 },
    { name: 'a half rounds upwards', stage: 'downloading', mode: 'manual', done: 1, total: 20, percent: 3 },
    { name: 'a total of 0 gives 0', stage: 'downloaded', mode: 'manual', done: 5, total: 0, percent: 0 },
    { name: 'done above total caps at 100', stage: 'applied', mode: 'manual', done: 3, total: 2, percent: 100 },
  ] as const)('$name', ({ stage, mode, done, total, percent }) => {
    const effect = patchEventEffect({ ...base, stage, totalDownloaded: done, total }, mode);
    expect(effect.progress.totalPercent).toBe(percent);
    expect(effect.progress.currentFilePercent).toBe(50);
  });

  test.each([
    { stage: 'downloading', fileIndex: 0, fileCount: 3, speed: 'File 1 / 3', busy: true, repacking: false },
    { stage: 'applied', fileIndex: 7, fileCount: 3, speed: 'File 3 / 3', busy: true, repacking: false },
    { stage: 'repacking', fileIndex: 0, fileCount: 0, speed: 'Repacking', busy: true, repacking: true },
    { stage: 'applying', fileIndex: 0, fileCount: null, speed: 'Applying', busy: true, repacking: false },
    { stage: 'checking', fileIndex: 0, fileCount: 0, speed: 'Downloading', busy: false, repacking: false },
  ])('stage $stage, file $fileIndex of $fileCount shows "$speed"', ({ stage, fileIndex, fileCount, speed, busy, repacking }) => {
    const effect = patchEventEffect({ stage, fileIndex, fileCount }, 'manual');
    expect(effect.progress.speed).toBe(speed);
    expect([effect.patchBusy, effect.repacking]).toEqual([busy, repacking]);
  });

  test('an empty event reads its counts as 0 and keeps the status line', () => {
    const effect = patchEventEffect({ stage: 'downloading', currentTotal: null, message: '' }, 'manual');
    expect(effect.progress).toEqual({
      totalPercent: 0,
      currentFilePercent: 0,
      currentFile: 'Patch file',
      currentSize: '0 B / 0 B',
      speed: 'Downloading',
    });
    expect(effect.statusMessage).toBeNull();
  });

  test('counts sent as texts are read as numbers; the message replaces the status line', () => {
    const effect = patchEventEffect(
      { stage: 'downloading', message: 'Downloading data.001', currentDownloaded: '1048576', currentTotal: '2097152' },
      'manual',
    );
    expect(effect.progress.currentSize).toBe('1.0 MB / 2.0 MB');
    expect(effect.progress.currentFilePercent).toBe(50);
    expect(effect.statusMessage).toBe('Downloading data.001');
  });
});

test.each([
  ['checking', true],
  ['downloading', true],
  ['verifying', true],
  ['installing', true],
  ['idle', false],
  ['failed', false],
])('self-update stage %s: busy %s', (stage, busy) => {
  expect(updateBusyFromEvent({ stage })).toBe(busy);
});

describe('preset records', () => {
  test.each([
    { name: 'patch available, one file', record: progressPresets.patchAvailable({ fileCount: 1, currentVersion: 4, targetVersion: 5 }), file: '1 patch file available', size: 'Patch 4 -> 5', speed: 'Ready to download' },
    { name: 'patch available, levels missing', record: progressPresets.patchAvailable({}), file: '0 patch files available', size: 'Patch 0 -> 0', speed: 'Ready to download' },
    { name: 'downloading', record: progressPresets.downloading({ fileCount: 3, currentVersion: 4, targetVersion: 7 }), file: '3 patch files', size: 'Patch 4 -> 7', speed: 'Downloading' },
    { name: 'patched', record: progressPresets.patched({ currentVersion: 4, targetVersion: 7 }), file: 'Patch applied and repacked', size: 'Patch 4 -> 7', speed: 'Ready' },
    { name: 'repack start', record: progressPresets.repackStart(), file: 'Preparing repack', size: '', speed: 'Repacking' },
    { name: 'repack done', record: progressPresets.repackDone({ bytesWritten: 1310720 }), file: 'Repack complete', size: '1.3 MB', speed: 'Ready' },
    { name: 'repack done without a size', record: progressPresets.repackDone({}), file: 'Repack complete', size: '0 B', speed: 'Ready' },
    { name: 'up to date', record: progressPresets.upToDate(), file: 'No updates required', size: 'Launcher is current', speed: 'Ready' },
  ])('$name', ({ record, file, size, speed }) => {
    expect([record.currentFile, record.currentSize, record.speed]).toEqual([file, size, speed]);
  });
});

describe('footer display rules', () => {
  const idle = { patchBusy: false, repacking: false };
  test('a record below 100 while nothing runs shows the idle texts', () => {
    const view = footerView(progressPresets.patchAvailable({ fileCount: 2 }), idle);
    expect(view.metrics.map((metric) => metric.value)).toEqual(['Not patching', 'Waiting to start', 'Idle']);
    expect(footerView(initialProgress, idle).metrics.map((metric) => metric.value)).toEqual(['Not patching', 'Waiting to start', 'Idle']);
  });
  test('the up-to-date record shows its values and fills the upper bar', () => {
    const view = footerView({ ...progressPresets.upToDate(), currentFilePercent: 10 }, idle);
    expect(view.metrics.map((metric) => metric.value)).toEqual(['Launcher is current', 'No updates required', 'Ready']);
    expect([view.currentFileBar, view.totalBar]).toEqual([100, 100]);
  });
  test('a repack labels the first pair "Repack" and shows the record while busy', () => {
    const view = footerView({ ...progressPresets.repackStart(), currentFilePercent: 40 }, { patchBusy: true, repacking: true });
    expect(view.metrics.map((metric) => metric.label)).toEqual(['Repack', 'Current file', 'Transfer']);
    expect(view.metrics[1].value).toBe('Preparing repack');
    expect(view.currentFileBar).toBe(40);
  });
});

test.each([
  [150, 100],
  [-5, 0],
  ['not a number', 0],
  [undefined, 0],
  [42.5, 42.5],
  ['60', 60],
  [Infinity, 100],
])('progress bar value %s shows %s', (value, shown) => {
  expect(clampProgress(value)).toBe(shown);
});
