// Drawing of the three dashboard charts. Each chart object lives in the event store and is
// destroyed before its replacement is created, so interleaved redraws keep the later chart.
import {
  BarController,
  BarElement,
  CategoryScale,
  Chart,
  Filler,
  Legend,
  LinearScale,
  LineController,
  LineElement,
  PointElement,
  Tooltip,
  type ChartConfiguration,
} from 'chart.js';
import type { TopRegionLabel } from '../../engine/regions';
import {
  eventStore,
  setLockTimelineChartInstance,
  setStatsChartInstance,
  setTopRegionsChartInstance,
  type ChartHandle,
} from '../../ingest/event-store';
import { setStatus } from '../../ui/product-line-ui';
import { lockTimelineConfig, timeChartConfig, topRegionsConfig, topRegionsHeight } from './chart-configs';
import type { ChartSeries, LockTimeline } from './statistics';

Chart.register(LineController, BarController, LineElement, BarElement, PointElement, CategoryScale, LinearScale, Tooltip, Legend, Filler);
Chart.defaults.font.family = "system-ui, 'Segoe UI', 'DejaVu Sans', sans-serif";

export const TIME_CHART_EMPTY_TEXT =
  'Нет данных для графика. У событий нет распознанной даты/времени (проверьте поля fullDate, dateTime, dateStr+timeStr в логах).';
export const TIME_CHART_LEGEND_TEXT = 'По 5-минутным интервалам: события, средняя длительность, типы событий и одновременные пользователи.';

function canvas(id: string): HTMLCanvasElement | null {
  const el = document.getElementById(id);
  return el instanceof HTMLCanvasElement ? el : null;
}

function chartBox(el: HTMLElement): HTMLElement {
  return (el.closest('.chart-box') as HTMLElement | null) ?? el;
}

function destroy(chart: ChartHandle | null): void {
  try {
    chart?.destroy();
  } catch (error) {
    console.warn('График:', error);
  }
}

function create(el: HTMLCanvasElement, config: ChartConfiguration): ChartHandle | null {
  // A canvas may still carry a chart that the store lost track of.
  destroy(Chart.getChart(el) ?? null);
  return new Chart(el, config) as unknown as ChartHandle;
}

/** Shows the note and hides the chart, or the other way round. */
export function setChartEmptyState(canvasId: string, noteId: string, empty: boolean): void {
  const el = canvas(canvasId);
  const note = document.getElementById(noteId);
  if (el) {
    el.hidden = empty;
    chartBox(el).hidden = empty;
  }
  if (note) note.hidden = !empty;
}

function timeChartLegend(el: HTMLCanvasElement): HTMLElement | null {
  const section = el.closest('section') ?? el.parentElement?.parentElement ?? null;
  return (section?.querySelector('.chart-legend') as HTMLElement | null) ?? document.querySelector('.chart-legend');
}

export function drawTimeChart(series: ChartSeries, distinctTypes: number): void {
  destroy(eventStore.statsChartInstance);
  setStatsChartInstance(null);
  const el = canvas('statsChart');
  if (!el) return;
  const legend = timeChartLegend(el);
  const box = chartBox(el);
  if (series.labels.length === 0) {
    box.hidden = true;
    el.hidden = true;
    if (legend) setStatus(legend, TIME_CHART_EMPTY_TEXT, 'err');
    return;
  }
  box.hidden = false;
  el.hidden = false;
  if (legend) setStatus(legend, TIME_CHART_LEGEND_TEXT);
  setStatsChartInstance(create(el, timeChartConfig(series, distinctTypes) as unknown as ChartConfiguration));
}

export function drawLockTimeline(timeline: LockTimeline): void {
  destroy(eventStore.lockTimelineChartInstance);
  setLockTimelineChartInstance(null);
  const empty = timeline.labels.length === 0;
  setChartEmptyState('lockTimelineChart', 'lockTimelineEmpty', empty);
  const el = canvas('lockTimelineChart');
  if (empty || !el) return;
  setLockTimelineChartInstance(create(el, lockTimelineConfig(timeline) as unknown as ChartConfiguration));
}

export function drawTopRegions(entries: readonly TopRegionLabel[]): void {
  destroy(eventStore.topRegionsChartInstance);
  setTopRegionsChartInstance(null);
  const empty = entries.length === 0;
  setChartEmptyState('topRegionsChart', 'topRegionsEmpty', empty);
  const el = canvas('topRegionsChart');
  if (empty || !el) return;
  chartBox(el).style.height = `${topRegionsHeight(entries.length)}px`;
  setTopRegionsChartInstance(create(el, topRegionsConfig(entries) as unknown as ChartConfiguration));
}
