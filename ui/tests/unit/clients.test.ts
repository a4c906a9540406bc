import { describe, expect, test } from 'vitest';
import { chooseSelection, clientEntries, clientEntry, slug } from '../../src/clients/clientList';
import { clientSettingsStore, showVersionPicker } from '../../src/clients/clientSettings';
import { patchCandidates } from '../../src/clients/patchCandidates';
import { isUnsupportedClientFailure } from '../../src/clients/unsupportedClient';
import { newsList } from '../../src/page/newsFlow';

function memoryStorage(initial: Record<string, string> = {}) {
  const values = new Map(Object.entries(initial));
  return {
    getItem: (key: string) => values.get(key) ?? null,
    setItem: (key: string, value: string) => void values.set(key, value),
    values,
  };
}

describe('client list', () => {
  test.each([
    ['Legacy Client 2!', 'legacy-client-2'],
    ['  Kestrix  ', 'kestrix'],
    ['--Über__Client--', 'ber-client'],
    ['!!!', ''],
  ])('slug of %j is %j', (text, expected) => {
    expect(slug(text)).toBe(expected);
  });

  test.each([
    ['label with capitals and a trailing "!"', { label: 'Legacy Client 2!' }, { key: 'legacy-client-2', label: 'Legacy Client 2!', default: false }],
    ['no key, label or slug', {}, { key: 'default', label: 'Default', default: false }],
    ['not an object', 'kestrix', { key: 'default', label: 'Default', default: false }],
    ['site slug only', { slug: 'Old Realm' }, { key: 'old-realm', label: 'Old Realm', default: false }],
    ['empty key and label fall through', { key: '', label: '', slug: 'x1' }, { key: 'x1', label: 'x1', default: false }],
    ['own key wins, default only when exactly true', { key: 'K', label: 'Main', default: 'true' }, { key: 'K', label: 'Main', default: false }],
    ['default true', { key: 'main', default: true }, { key: 'main', label: 'Default', default: true }],
  ])('element with %s', (_name, element, entry) => {
    expect(clientEntry(element)).toEqual(entry);
  });

  test('drops keyless entries and sorts default first, then by label, keeping the order of equals', () => {
    const body = {
      data: {
        clients: [
          { key: 'b2', label: 'beta' },
          { label: '???' },
          { key: 'z', label: 'Zeta', default: true },
          { key: 'a', label: 'Alpha' },
          { key: 'b1', label: 'beta' },
          { key: 'y', label: 'Yotta', default: true },
        ],
      },
    };
    expect(clientEntries(body).map((entry) => entry.key)).toEqual(['y', 'z', 'a', 'b2', 'b1']);
  });

  test.each([[null], [{}], [{ data: null }], [{ data: { clients: 'none' } }]])('no list in %j gives no entries', (body) => {
    expect(clientEntries(body)).toEqual([]);
  });

  const entries = [
    { key: 'a', label: 'A', default: false },
    { key: 'b', label: 'B', default: true },
    { key: 'c', label: 'C', default: true },
  ];
  test.each([
    ['a stored key the list holds', entries, 'a', 'a'],
    ['a stored key the list lost: first default', entries, 'gone', 'b'],
    ['nothing stored: first default', entries, '', 'b'],
    ['no default: first entry', [entries[0]], 'gone', 'a'],
    ['no entries', [], 'a', 'default'],
  ])('selection with %s', (_name, list, stored, expected) => {
    expect(chooseSelection(list, stored)).toBe(expected);
  });
});

describe('client settings storage', () => {
  test('keys per version, "default" for an empty key; an empty prefix is stored empty and read back as the placeholder', () => {
    const storage = memoryStorage();
    const settings = clientSettingsStore(storage);
    settings.save('', { clientFolder: ' /games/k ', winePrefix: '' });
    settings.storeSelection('');
    expect(Object.fromEntries(storage.values)).toEqual({
      'launcher.clientFolder.default': ' /games/k ',
      'launcher.winePrefix.default': '',
      'launcher.activeEpicProfile': 'default',
    });
    expect(settings.load('')).toEqual({ clientFolder: ' /games/k ', winePrefix: '/path/to/prefix' });
    expect(settings.load('other')).toEqual({ clientFolder: '', winePrefix: '/path/to/prefix' });
  });

  const two = [
    { key: 'a', label: 'A', default: true },
    { key: 'b', label: 'B', default: false },
  ];
  test.each([
    ['a stored folder', true, two, { 'launcher.clientFolder.b': '/g' }, true],
    ['a stored real prefix', true, two, { 'launcher.winePrefix.a': '/w' }, true],
    ['only blanks and the placeholder', true, two, { 'launcher.clientFolder.a': '  ', 'launcher.winePrefix.b': '/path/to/prefix' }, false],
    ['a single version', true, [two[0]], { 'launcher.clientFolder.a': '/g' }, false],
    ['the list not yet loaded', false, two, { 'launcher.clientFolder.a': '/g' }, false],
  ])('version picker with %s', (_name, loaded, list, stored, shown) => {
    expect(showVersionPicker(loaded, list, clientSettingsStore(memoryStorage(stored)))).toBe(shown);
  });
});

describe('patch candidates', () => {
  const epicOptions = [
    { key: 'main', label: 'Main', default: true },
    { key: 'old', label: 'Old', default: false },
    { key: 'bare', label: 'Bare', default: false },
  ];
  const settings = clientSettingsStore(
    memoryStorage({
      'launcher.clientFolder.main': '/games/main',
      'launcher.clientFolder.old': '/games/old',
      'launcher.winePrefix.old': '/wine/old',
      'launcher.clientFolder.bare': '   ',
    }),
  );

  test('the selection comes first, even with an empty folder; without the scan it is the only one', () => {
    const current = { selectedEpicKey: '', clientFolder: '', winePrefix: '', epicOptions };
    expect(patchCandidates(current, false, settings)).toEqual([{ key: '', clientFolder: '', winePrefix: '/path/to/prefix' }]);
  });

  test('the scan adds every stored folder in list order, leaving out repeats of key and trimmed folder', () => {
    const current = { selectedEpicKey: 'main', clientFolder: ' /games/main ', winePrefix: '/wine/main', epicOptions };
    expect(patchCandidates(current, true, settings)).toEqual([
      { key: 'main', clientFolder: ' /games/main ', winePrefix: '/wine/main' },
      { key: 'old', clientFolder: '/games/old', winePrefix: '/wine/old' },
    ]);
  });

  test('an edited folder of the selection is tried before its stored one', () => {
    const current = { selectedEpicKey: 'main', clientFolder: '/elsewhere', winePrefix: '', epicOptions };
    expect(patchCandidates(current, true, settings).map((candidate) => `${candidate.key}:${candidate.clientFolder}`)).toEqual([
      'main:/elsewhere',
      'main:/games/main',
      'old:/games/old',
    ]);
  });
});

describe('unsupported-client failures', () => {
  test.each([
    ['Client executable hash is not accepted', true],
    ['Failed to open /games/k/RErudu.exe: No such file or directory', true],
    ['Client version "x" is not known by launcher API', true],
    ['Executable digest does not match', true],
    ['Failed to read client executable: I/O error', true],
    ['client executable missing', false],
    ['rerudu.exe', false],
    ['Failed to fetch patch list: 503 Service Unavailable', false],
    ['', false],
  ])('%j unsupported: %s', (text, expected) => {
    expect(isUnsupportedClientFailure(text)).toBe(expected);
  });

  test('an error object raised by the page is tested by its text form', () => {
    expect(isUnsupportedClientFailure(new Error('RErudu.exe missing'))).toBe(true);
    expect(isUnsupportedClientFailure(null)).toBe(false);
  });
});

describe('news answer', () => {
  test.each([
    ['items inside data', { data: { items: [{ title: 'a' }] } }, 1],
    ['data itself a list', { data: [{ title: 'a' }, { title: 'b' }] }, 2],
    ['neither', { data: { items: 'x' } }, 0],
    ['no body', null, 0],
  ])('%s', (_name, body, count) => {
    expect(newsList(body)).toHaveLength(count);
  });
});
