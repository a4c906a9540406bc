import { describe, expect, test } from 'vitest';
import { alertRole } from '../../src/widgets/Alert';
import { baseWithClass, buttonClassText } from '../../src/widgets/classNames';
import { errorText } from '../../src/state/errorText';

describe('errorText', () => {
  test.each([
    { name: 'a command failure text is used unchanged', failure: 'Login failed: 401 Unauthorized', text: 'Login failed: 401 Unauthorized' },
    { name: 'an empty command failure takes the fallback', failure: '', text: 'Fallback.' },
    { name: 'no failure takes the fallback', failure: undefined, text: 'Fallback.' },
    { name: "the page's own error reads Error: message", failure: new Error('Launcher clients request failed with 502'), text: 'Error: Launcher clients request failed with 502' },
    { name: 'an error without message is still no empty text', failure: new Error(''), text: 'Error' },
    { name: 'a platform error keeps its type name', failure: new TypeError('Failed to fetch'), text: 'TypeError: Failed to fetch' },
  ])('$name', ({ failure, text }) => {
    expect(errorText(failure, 'Fallback.')).toBe(text);
  });
});

describe('widget kit class texts', () => {
  test.each([
    [{ variant: 'primary' as const }, 'ev-button'],
    [{ variant: 'primary' as const, className: 'modal-primary' }, 'ev-button modal-primary'],
    [{ variant: 'card' as const, compact: true, className: 'modal-close' }, 'ev-button modal-close ev-button-card ev-button-compact'],
    [{ variant: 'secondary' as const, full: true, compact: true }, 'ev-button ev-button-secondary ev-button-full ev-button-compact'],
  ])('%o gives "%s"', (options, text) => {
    expect(buttonClassText('ev-button', options)).toBe(text);
  });
  test('a link button uses its own prefix for the variant', () => {
    expect(buttonClassText('ev-link-button', { variant: 'card' })).toBe('ev-link-button ev-link-button-card');
  });
  test.each([
    ['ev-field', undefined, 'ev-field'],
    ['ev-field', 'input-group', 'ev-field input-group'],
    ['ev-stack', '  ', 'ev-stack'],
  ])('%s with class %s gives "%s"', (base, extra, text) => {
    expect(baseWithClass(base, extra)).toBe(text);
  });
  test.each([
    ['danger', 'alert'],
    ['warning', 'alert'],
    ['success', 'status'],
    ['info', 'status'],
  ])('an alert of tone %s reads as %s', (tone, role) => {
    expect(alertRole(tone)).toBe(role);
  });
});
