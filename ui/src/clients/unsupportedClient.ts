import { errorText } from '../state/errorText';

// Phrases of the launcher's client-identification messages, plus any text that names the executable or
// its path; "not known by launcher API" can only come from a site message passed on.
const UNSUPPORTED_CLIENT_PHRASES = [
  'Client executable',
  'RErudu.exe',
  'accepted RErudu.exe SHA-256',
  'not known by launcher API',
  'does not match',
  'Failed to open client executable',
  'Failed to read client executable',
];

/** Whether a failed check or download means the folder holds no supported client (case-sensitive). */
export function isUnsupportedClientFailure(failure: unknown): boolean {
  const text = errorText(failure, '');
  return UNSUPPORTED_CLIENT_PHRASES.some((phrase) => text.includes(phrase));
}
