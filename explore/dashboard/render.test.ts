// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const charts = vi.hoisted(() => ({ log: [] as string[] }));
vi.mock('chart.js', () => {
  class Chart {
    static defaults = { font: {} };
    static register() {}
    static getChart() {
      return undefined;
    }
    constructor(
      public canvas: HTMLCanvasElement,
      public config: { data: { labels: string[] } },
    ) {
      charts.log.push(`create ${canvas.id} ${config.data.labels.join('|')}`);
    }
    destroy() {
      charts.log.push(`destroy ${this.canvas.id}`);
    }
  }
  return { Chart, BarController: {}, BarElement: {}, CategoryScale: {}, Filler: {}, Legend: {}, LinearScale: {}, LineController: {}, LineElement: {}, PointElement: {}, Tooltip: {} };
});

const { renderDashboard, renderStatistics } = await import('./render');
const { setRegionNameResolver } = await import('../../engine/regions');
const { eventAtMinute } = await import('./test-support');
const { eventStore } = await import('../../ingest/event-store');

beforeEach(() => {
  document.body.innerHTML = `
    <div id="dashValTtimeout">0</div><div id="dashValTdeadlock">0</div><div id="dashValMaxDuration">0</div><div id="dashExtraMaxDuration"></div>
    <div id="statTotalEvents">0</div><div id="statConcurrentUsersMax">0</div>
    <section><div class="chart-box"><canvas id="statsChart"></canvas></div><p class="chart-legend"></p></section>
    <div class="chart-box"><canvas id="lockTimelineChart"></canvas></div><p id="lockTimelineEmpty" hidden></p>
    <div class="chart-box"><canvas id="topRegionsChart"></canvas></div><p id="topRegionsEmpty" hidden></p>
    <table><tbody id="lockIncidentsTableBody"></tbody></table><button id="lockIncidentsToggleBtn" hidden></button>
    <table><tbody id="userStatsTable"></tbody></table>
    <input id="slowSqlThreshold" value="3">`;
  charts.log.length = 0;
  eventStore.statsChartInstance = null;
  eventStore.lockTimelineChartInstance = null;
  eventStore.topRegionsChartInstance = null;
});

afterEach(() => setRegionNameResolver(null));

const timeout = (minute: number, region: string) => eventAtMinute(minute, { eventName: 'TTIMEOUT', connectId: '1', waitConnections: '2', regions: region, durationSec: 75.26, user: 'Иванов' });

describe('renderDashboard', () => {
  it('fills the cards, then the incident table, the lock timeline and the top regions', async () => {
    await renderDashboard([timeout(0, 'InfoRg1.DIMS')]);
    expect(document.getElementById('dashValTtimeout')?.textContent).toBe('1');
    expect(document.getElementById('dashValMaxDuration')?.textContent).toBe('75.3 с');
    expect(document.getElementById('dashExtraMaxDuration')?.textContent).toBe('событие: TTIMEOUT');
    expect(document.querySelectorAll('#lockIncidentsTableBody tr')).toHaveLength(1);
    expect(charts.log).toEqual(['create lockTimelineChart 2025-01-15 00:00', 'create topRegionsChart РС InfoRg1.DIMS']);
  });

  it('ends with the charts of the later redraw when an earlier one is still waiting', async () => {
    let release: (name: string) => void = () => {};
    setRegionNameResolver((storage) => (storage === 'InfoRg1' ? new Promise<string>((resolve) => (release = resolve)) : null));
    const older = renderDashboard([timeout(0, 'InfoRg1.DIMS')]);
    await new Promise((r) => setTimeout(r, 0));
    await renderDashboard([timeout(10, 'Document2')]);
    release('РегистрСведений.Старый');
    await older;
    expect(charts.log).toEqual(['create lockTimelineChart 2025-01-15 00:10', 'create topRegionsChart Док. Document2']);
    expect(document.querySelector('#lockIncidentsTableBody tr')?.textContent).toContain('Документ Document2');
  });
});

describe('renderStatistics', () => {
  it('fills the summary, draws the time chart and the user table', () => {
    renderStatistics([timeout(0, ''), timeout(1, '')]);
    expect(document.getElementById('statTotalEvents')?.textContent).toBe('2');
    expect(document.getElementById('statConcurrentUsersMax')?.textContent).toBe('1');
    expect(charts.log).toEqual(['create statsChart 2025-01-15 00:00']);
    expect(document.querySelector('#userStatsTable tr')?.textContent).toBe('Иванов200150.520');
  });
});
