// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';

// The charting component is replaced by a recorder: what matters here is which charts exist,
// with which configuration, and that each is destroyed before its replacement.
const charts = vi.hoisted(() => ({ created: [] as FakeChart[], log: [] as string[] }));
interface FakeChart {
  canvas: HTMLCanvasElement;
  config: { type: string; data: { labels: string[]; datasets: Array<Record<string, unknown>> }; options: Record<string, any> };
  destroyed: boolean;
  destroy(): void;
}
vi.mock('chart.js', () => {
  class Chart {
    static defaults = { font: {} };
    static register() {}
    static getChart() {
      return undefined;
    }
    destroyed = false;
    constructor(
      public canvas: HTMLCanvasElement,
      public config: FakeChart['config'],
    ) {
      charts.created.push(this as unknown as FakeChart);
      charts.log.push(`create ${canvas.id}`);
    }
    destroy() {
      this.destroyed = true;
      charts.log.push(`destroy ${this.canvas.id}`);
    }
  }
  return { Chart, BarController: {}, BarElement: {}, CategoryScale: {}, Filler: {}, Legend: {}, LinearScale: {}, LineController: {}, LineElement: {}, PointElement: {}, Tooltip: {} };
});

const { drawLockTimeline, drawTimeChart, drawTopRegions, TIME_CHART_EMPTY_TEXT, TIME_CHART_LEGEND_TEXT } = await import('./chart-draw');
const { cutRegionLabel, regionBarColor, timeChartConfig, topRegionsConfig } = await import('./chart-configs');
const { eventStore } = await import('../../ingest/event-store');
const { buildLockTimeline, buildTimeSeries, computeStatistics } = await import('./statistics');
const { eventAtMinute } = await import('./test-support');

beforeEach(() => {
  document.body.innerHTML = `
    <section><div class="chart-box"><canvas id="statsChart"></canvas></div><p class="chart-legend"></p></section>
    <section><div class="chart-box"><canvas id="lockTimelineChart"></canvas></div><p id="lockTimelineEmpty" hidden>Инцидентов блокировок не выявлено</p></section>
    <section><div class="chart-box"><canvas id="topRegionsChart"></canvas></div><p id="topRegionsEmpty" hidden>Нет данных по регионам блокировок</p></section>`;
  charts.created.length = 0;
  charts.log.length = 0;
  eventStore.statsChartInstance = null;
  eventStore.lockTimelineChartInstance = null;
  eventStore.topRegionsChartInstance = null;
});

const series = (events: Parameters<typeof computeStatistics>[0]) => buildTimeSeries(computeStatistics(events).points);
const legend = () => document.querySelector('.chart-legend') as HTMLElement;
const box = (id: string) => (document.getElementById(id) as HTMLElement).closest('.chart-box') as HTMLElement;

describe('time chart', () => {
  it('has the four series in order with their axes, colours and dash', () => {
    const config = timeChartConfig(series([eventAtMinute(0, { eventName: 'A', durationSec: 2 }), eventAtMinute(6, { eventName: 'B' })]), 5);
    const sets = config.data.datasets as unknown as Array<Record<string, unknown>>;
    expect(sets.map((s) => [s.label, s.yAxisID, s.borderColor, s.backgroundColor])).toEqual([
      ['Событий всего', 'y', 'rgba(37, 99, 235, 1)', 'rgba(37, 99, 235, 0.15)'],
      ['Средняя длительность (сек)', 'y1', 'rgba(16, 185, 129, 1)', 'rgba(16, 185, 129, 0.15)'],
      ['Типов событий (всего)', 'y2', 'rgba(234, 179, 8, 1)', 'rgba(234, 179, 8, 0.15)'],
      ['Одновременных пользователей', 'y', 'rgba(239, 68, 68, 1)', 'rgba(239, 68, 68, 0.15)'],
    ]);
    expect(sets.map((s) => s.tension)).toEqual([0.2, 0.2, 0, 0.2]);
    expect(sets[2].borderDash).toEqual([4, 4]);
    expect(sets[2].data).toEqual([5, 5]);
    expect(sets[1].data).toEqual([2, 0]);
    const scales = config.options?.scales as Record<string, any>;
    expect([scales.y.title.text, scales.y1.title.text, scales.y1.grid.drawOnChartArea, scales.y2.display]).toEqual(['События / Пользователи', 'Средняя длительность (сек)', false, false]);
    expect([scales.y.beginAtZero, scales.y1.beginAtZero, scales.y2.beginAtZero]).toEqual([true, true, true]);
    expect([scales.x.ticks.maxTicksLimit, scales.x.ticks.maxRotation]).toEqual([15, 45]);
  });

  it('shows the error text without points and the description again when points come back', () => {
    const first = series([eventAtMinute(0, { eventName: 'A' })]);
    drawTimeChart(first, 1);
    expect(legend().textContent).toBe(TIME_CHART_LEGEND_TEXT);
    drawTimeChart(series([]), 0);
    expect(legend().querySelector('.err')?.textContent).toBe(TIME_CHART_EMPTY_TEXT);
    expect([box('statsChart').hidden, eventStore.statsChartInstance]).toEqual([true, null]);
    drawTimeChart(first, 1);
    expect([legend().textContent, legend().querySelector('.err'), box('statsChart').hidden]).toEqual([TIME_CHART_LEGEND_TEXT, null, false]);
    expect(charts.log).toEqual(['create statsChart', 'destroy statsChart', 'create statsChart']);
  });
});

describe('lock timeline', () => {
  it('stacks the three series in one stack with their colours', () => {
    drawLockTimeline(buildLockTimeline([eventAtMinute(0, { eventName: 'TTIMEOUT' }), eventAtMinute(9, { eventName: 'TLOCK', waitConnections: '1' })]));
    const [chart] = charts.created;
    expect(chart.config.type).toBe('bar');
    expect(chart.config.data.labels).toEqual(['2025-01-15 00:00', '2025-01-15 00:05']);
    expect(chart.config.data.datasets.map((d) => [d.label, d.backgroundColor, d.stack, d.data])).toEqual([
      ['TTIMEOUT', 'rgba(239, 68, 68, 0.85)', 'locks', [1, 0]],
      ['TDEADLOCK', 'rgba(147, 51, 234, 0.85)', 'locks', [0, 0]],
      ['TLOCK wait', 'rgba(234, 179, 8, 0.85)', 'locks', [0, 1]],
    ]);
    const scales = chart.config.options.scales;
    expect([scales.x.stacked, scales.y.stacked, scales.y.title.text, scales.x.ticks.maxTicksLimit]).toEqual([true, true, 'События', 12]);
  });

  it('switches to the empty note and back, destroying the old chart first', () => {
    const data = buildLockTimeline([eventAtMinute(0, { eventName: 'TDEADLOCK' })]);
    drawLockTimeline(data);
    drawLockTimeline(buildLockTimeline([]));
    const canvas = document.getElementById('lockTimelineChart') as HTMLCanvasElement;
    expect([document.getElementById('lockTimelineEmpty')?.hidden, box('lockTimelineChart').hidden, canvas.hidden]).toEqual([false, true, true]);
    drawLockTimeline(data);
    expect([document.getElementById('lockTimelineEmpty')?.hidden, box('lockTimelineChart').hidden, canvas.hidden]).toEqual([true, false, false]);
    expect(charts.log).toEqual(['create lockTimelineChart', 'destroy lockTimelineChart', 'create lockTimelineChart']);
    expect(eventStore.lockTimelineChartInstance).toBe(charts.created[1]);
  });
});

describe('top regions', () => {
  it.each([
    ['Регистр сведений InfoRg1.DIMS', 'Регистр сведений InfoRg1.…'],
    ['x'.repeat(28), 'x'.repeat(28)],
    ['x'.repeat(29), `${'x'.repeat(25)}…`],
  ])('label %j is shown as %j', (label, shown) => {
    expect(cutRegionLabel(label)).toBe(shown);
  });

  it('colours bar i with hsl((i × 47 + 200) mod 360, 55%, 55%)', () => {
    expect([0, 1, 4].map(regionBarColor)).toEqual(['hsl(200, 55%, 55%)', 'hsl(247, 55%, 55%)', 'hsl(28, 55%, 55%)']);
  });

  it('draws a horizontal bar chart whose tooltip title is the full label', () => {
    const entries = [
      { label: 'РС InfoRg1.DIMS', fullLabel: 'InfoRg1.DIMS — Регистр сведений', count: 5 },
      { label: 'Док. Document2', fullLabel: 'Document2 — Документ', count: 2 },
    ];
    const config = topRegionsConfig(entries);
    const options = config.options as Record<string, any>;
    expect([options.indexAxis, options.plugins.legend.display, options.scales.x.title.text, options.scales.x.beginAtZero, options.scales.y.ticks.font.size]).toEqual(['y', false, 'Количество', true, 10]);
    const set = config.data.datasets[0] as unknown as Record<string, unknown>;
    expect([set.label, set.data, set.borderRadius, set.backgroundColor]).toEqual(['События с Regions', [5, 2], 4, ['hsl(200, 55%, 55%)', 'hsl(247, 55%, 55%)']]);
    expect(options.plugins.tooltip.callbacks.title([{ dataIndex: 1 }])).toBe('Document2 — Документ');
    drawTopRegions(entries);
    drawTopRegions([]);
    expect([document.getElementById('topRegionsEmpty')?.hidden, box('topRegionsChart').hidden, eventStore.topRegionsChartInstance]).toEqual([false, true, null]);
    expect(charts.log).toEqual(['create topRegionsChart', 'destroy topRegionsChart']);
  });
});
