// Medians and rates for the benchmark reports.
export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

export const MiB = 1024 * 1024;

export function rate(bytes, seconds) {
  return `${(bytes / MiB / seconds).toFixed(1)} MiB/s`;
}
