// Short duration text for cards and tables: milliseconds below a minute, tenths above.
export function formatDurationShort(seconds: number | null | undefined): string {
  if (seconds === null || seconds === undefined || !Number.isFinite(seconds) || !(seconds > 0)) return '—';
  if (seconds >= 60) return `${seconds.toFixed(1)} с`;
  return `${seconds.toFixed(3)} с`;
}

// Shortest decimal form of a number: 3, 2.5, 0.1.
export function formatShortNumber(value: number): string {
  return String(Number(value));
}
