// Chart descriptions of the dashboard, built as plain configuration objects so that their
// series, colours and axes can be checked without drawing.
import type { ChartConfiguration } from 'chart.js';
import type { TopRegionLabel } from '../../engine/regions';
import type { ChartSeries, LockTimeline } from './statistics';

export const TOP_REGION_LABEL_MAX = 28;

const GRID = 'rgba(138, 148, 166, 0.14)';
const TICKS = '#8a94a6';

function rgba(rgb: string, alpha: number): string {
  return `rgba(${rgb}, ${alpha})`;
}

const BLUE = '37, 99, 235';
const GREEN = '16, 185, 129';
const YELLOW = '234, 179, 8';
const RED = '239, 68, 68';

export function timeChartConfig(series: ChartSeries, distinctTypes: number): ChartConfiguration<'line'> {
  const line = (label: string, data: number[], rgb: string, yAxisID: string) => ({
    label,
    data,
    yAxisID,
    borderColor: rgba(rgb, 1),
    backgroundColor: rgba(rgb, 0.15),
    fill: true,
    tension: 0.2,
    borderWidth: 2,
    pointRadius: series.labels.length > 60 ? 0 : 2,
    pointHoverRadius: 4,
  });
  return {
    type: 'line',
    data: {
      labels: series.labels,
      datasets: [
        line('Событий всего', series.counts, BLUE, 'y'),
        line('Средняя длительность (сек)', series.avgDurations, GREEN, 'y1'),
        {
          ...line('Типов событий (всего)', series.labels.map(() => distinctTypes), YELLOW, 'y2'),
          borderDash: [4, 4],
          tension: 0,
          fill: false,
          pointRadius: 0,
        },
        line('Одновременных пользователей', series.users, RED, 'y'),
      ],
    },
    options: {
      animation: false,
      responsive: true,
      maintainAspectRatio: false,
      interaction: { mode: 'index', intersect: false },
      plugins: {
        legend: { position: 'top', labels: { color: TICKS, boxWidth: 12, boxHeight: 12 } },
        tooltip: { mode: 'index', intersect: false },
      },
      scales: {
        x: { ticks: { autoSkip: true, maxTicksLimit: 15, maxRotation: 45, color: TICKS }, grid: { color: GRID } },
        y: {
          position: 'left',
          beginAtZero: true,
          title: { display: true, text: 'События / Пользователи', color: TICKS },
          ticks: { color: TICKS, precision: 0 },
          grid: { color: GRID },
        },
        y1: {
          position: 'right',
          beginAtZero: true,
          title: { display: true, text: 'Средняя длительность (сек)', color: TICKS },
          ticks: { color: TICKS },
          grid: { drawOnChartArea: false },
        },
        y2: { display: false, beginAtZero: true },
      },
    },
  };
}

export function lockTimelineConfig(timeline: LockTimeline): ChartConfiguration<'bar'> {
  const bars = (label: string, data: number[], color: string) => ({ label, data, backgroundColor: color, stack: 'locks' });
  return {
    type: 'bar',
    data: {
      labels: timeline.labels,
      datasets: [
        bars('TTIMEOUT', timeline.ttimeout, 'rgba(239, 68, 68, 0.85)'),
        bars('TDEADLOCK', timeline.tdeadlock, 'rgba(147, 51, 234, 0.85)'),
        bars('TLOCK wait', timeline.tlockWait, 'rgba(234, 179, 8, 0.85)'),
      ],
    },
    options: {
      animation: false,
      responsive: true,
      maintainAspectRatio: false,
      plugins: {
        legend: { position: 'top', labels: { color: TICKS, boxWidth: 12, boxHeight: 12 } },
        tooltip: { mode: 'index', intersect: false },
      },
      scales: {
        x: { stacked: true, ticks: { autoSkip: true, maxTicksLimit: 12, maxRotation: 45, color: TICKS }, grid: { color: GRID } },
        y: {
          stacked: true,
          beginAtZero: true,
          title: { display: true, text: 'События', color: TICKS },
          ticks: { color: TICKS, precision: 0 },
          grid: { color: GRID },
        },
      },
    },
  };
}

export function cutRegionLabel(label: string): string {
  return label.length > TOP_REGION_LABEL_MAX ? `${label.slice(0, 25)}…` : label;
}

export function regionBarColor(index: number): string {
  return `hsl(${(index * 47 + 200) % 360}, 55%, 55%)`;
}

export function topRegionsConfig(entries: readonly TopRegionLabel[]): ChartConfiguration<'bar'> {
  return {
    type: 'bar',
    data: {
      labels: entries.map((e) => cutRegionLabel(e.label)),
      datasets: [
        {
          label: 'События с Regions',
          data: entries.map((e) => e.count),
          backgroundColor: entries.map((_, i) => regionBarColor(i)),
          borderRadius: 4,
          maxBarThickness: 22,
        },
      ],
    },
    options: {
      indexAxis: 'y',
      animation: false,
      responsive: true,
      maintainAspectRatio: false,
      plugins: {
        legend: { display: false },
        tooltip: {
          callbacks: {
            title: (items) => (items.length ? (entries[items[0].dataIndex]?.fullLabel ?? '') : ''),
          },
        },
      },
      scales: {
        x: {
          beginAtZero: true,
          title: { display: true, text: 'Количество', color: TICKS },
          ticks: { color: TICKS, precision: 0 },
          grid: { color: GRID },
        },
        y: { ticks: { font: { size: 10 }, color: TICKS, autoSkip: false }, grid: { display: false } },
      },
    },
  };
}

/** Height of the top-regions box: one row per bar plus room for the axis. */
export function topRegionsHeight(bars: number): number {
  return Math.max(120, 56 + bars * 24);
}
