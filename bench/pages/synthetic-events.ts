// Deterministic synthetic journal events for the dashboard benchmarks and screenshots.
import type { JournalEvent } from '../../engine/types';

function rng(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const USERS = Array.from({ length: 60 }, (_, i) => `Пользователь ${String(i + 1).padStart(2, '0')}`);
const REGIONS = [
  'InfoRg67265.DIMS',
  'AccumRg456.DIMS',
  'Document78',
  'Reference90',
  'AccumRgT457.DIMS',
  'InfoRg1204.DIMS',
  'Reference31.REFLOCK',
  'AccRg88.DIMS',
  'Document112',
  'InfoRgSL40',
  'Chrc15',
  'Node7',
  'CalcRg3.DIMS',
  'InfoRg99001.DIMS',
  'AccumRg777.DIMS',
  'Document4411',
  'Reference5',
  'Const.DATA',
];

const TYPE_LABELS: Record<string, string> = { EXCP: 'Исключение', CALL: 'Вызов', DBMSSQL: 'SQL-запрос', CONN: 'Соединение' };

function base(name: string, ms: number, n: number): JournalEvent {
  const iso = new Date(ms).toISOString();
  const timeStr = `${iso.slice(14, 19)}.${String(n % 1_000_000).padStart(6, '0')}`;
  return {
    dateTime: new Date(ms),
    dateStr: iso.slice(0, 10),
    timeStr,
    eventId: `${timeStr}-${n}`,
    eventName: name,
    eventType: TYPE_LABELS[name] ?? name,
    level: '4',
    user: '',
    computer: 'srv1c',
    application: '1CV8C',
    durationSec: null,
    durationMicros: null,
    sql: '',
    planSQLText: '',
    context: '',
    summary: '',
    aiPrompt: '',
    fullDate: `${iso.slice(0, 10)} ${iso.slice(11, 13)}:${timeStr}`,
    connectId: '',
    waitConnections: '',
    regions: '',
    locks: '',
    deadlockIntersections: '',
    processName: 'erp',
    sessionId: '',
    dbms: '',
    trans: '',
    rowsAffected: null,
    sdblFunc: '',
    isLockIncident: false,
    rawLog: '',
    fileName: '25011510.log',
    parseIncomplete: false,
    parseErrors: [],
    parseRepairedByLlm: false,
  };
}

export interface SyntheticOptions {
  count: number;
  seed?: number;
  startMs?: number;
  spanHours?: number;
  /** Only lock events (TLOCK waits, TTIMEOUT, TDEADLOCK, lock EXCP) when true. */
  locksOnly?: boolean;
  /**
   * Share of lock incidents among all events (default 0.09, as in the bundled sample journal
   * after the noise filter); the rest is SQL, calls, exceptions and connections.
   */
  lockShare?: number;
}

export function syntheticEvents(options: SyntheticOptions): JournalEvent[] {
  const random = rng(options.seed ?? 7);
  const start = options.startMs ?? Date.UTC(2025, 0, 15, 8);
  const span = (options.spanHours ?? 10) * 3_600_000;
  const events: JournalEvent[] = new Array(options.count);
  for (let n = 0; n < options.count; n++) {
    const ms = start + Math.floor((n / options.count) * span) + Math.floor(random() * 1000);
    const r = random();
    const user = USERS[Math.floor(random() * random() * USERS.length)];
    const conn = String(20000 + Math.floor(random() * 400));
    const other = String(20000 + Math.floor(random() * 400));
    const region = REGIONS[Math.floor(random() * random() * REGIONS.length)];
    let e: JournalEvent;
    // Kinds below 0.6 are ordinary events, from 0.6 up lock incidents.
    const lockShare = options.locksOnly ? 1 : (options.lockShare ?? 0.09);
    const kind = r < lockShare ? 0.6 + (r / lockShare) * 0.4 : (r - lockShare) / (1 - lockShare) * 0.6;
    if (kind < 0.3) {
      e = base('DBMSSQL', ms, n);
      e.durationSec = random() < 0.02 ? 3 + random() * 40 : Math.round(random() * 900) / 1000 + 1;
      e.sql = 'SELECT T1._IDRRef FROM dbo._InfoRg67265 T1';
    } else if (kind < 0.5) {
      e = base('CALL', ms, n);
      e.durationSec = Math.round(random() * 5000) / 1000;
      e.context = 'Документ.РеализацияТоваровУслуг.МодульОбъекта : 120 : Записать()';
    } else if (kind < 0.58) {
      e = base('EXCP', ms, n);
      e.context = 'Ошибка при выполнении операции';
    } else if (kind < 0.6) {
      e = base('CONN', ms, n);
    } else if (kind < 0.85) {
      e = base('TLOCK', ms, n);
      e.waitConnections = other;
      e.regions = random() < 0.2 ? `${region},${REGIONS[n % REGIONS.length]}` : region;
      e.locks = `${region} Exclusive Fld2373=0`;
      e.durationSec = Math.round(random() * 20_000) / 1000;
      e.isLockIncident = true;
    } else if (kind < 0.95) {
      e = base('TTIMEOUT', ms, n);
      e.waitConnections = other;
      e.regions = region;
      e.durationSec = 20 + Math.round(random() * 1000) / 1000;
      e.isLockIncident = true;
    } else if (kind < 0.98) {
      e = base('TDEADLOCK', ms, n);
      e.deadlockIntersections = `${conn} ${other} ${region} Exclusive Fld2373=0,${other} ${conn} ${region} Exclusive Fld2373=0`;
      e.isLockIncident = true;
      e.durationSec = Math.round(random() * 3000) / 1000;
    } else {
      e = base('EXCP', ms, n);
      e.context = 'Конфликт блокировок при выполнении транзакции: Превышено максимальное время ожидания предоставления блокировки (1205)';
      e.isLockIncident = true;
    }
    e.user = random() < 0.03 ? '' : user;
    e.connectId = conn;
    events[n] = e;
  }
  return events;
}
