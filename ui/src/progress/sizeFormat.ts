const KIB = 1024;
const MIB = 1024 * 1024;

/** A byte count as the footer shows it: "1023 B", "1.0 KB", "1.3 MB" (one digit, halves upwards). */
export function formatSize(bytes: unknown): string {
  const count = Number(bytes);
  const value = Number.isFinite(count) ? count : 0;
  if (value >= MIB) return `${(value / MIB).toFixed(1)} MB`;
  if (value >= KIB) return `${(value / KIB).toFixed(1)} KB`;
  return `${Math.round(value)} B`;
}
