// Costs of one redraw over a large selection, outside the DOM: filtering, explaining every
// event, and ordering for the table. Run with `npx vitest bench --run explore/event-views.bench.ts`.
import { bench, describe } from 'vitest';
import type { JournalEvent } from '../engine/types';
import { annotateEvent } from '../engine/annotate';
import { defaultEventFilter, eventTimeBucket, filterEvents } from './event-filter';
import { sortNewestFirst } from './events-table';
import { makeEvent } from './journal-event.fixture';

const N = 200_000;
const names = ['CALL', 'DBMSSQL', 'TLOCK', 'TTIMEOUT', 'EXCP', 'CONN', 'TDEADLOCK'];
const events: JournalEvent[] = Array.from({ length: N }, (_, i) => {
  const name = names[i % names.length];
  const minute = i % 60;
  return makeEvent({
    eventId: `${String(minute).padStart(2, '0')}:00.${String(i).padStart(6, '0')}-${i}`,
    eventName: name,
    eventType: name,
    user: `Пользователь ${i % 40}`,
    connectId: String(1000 + (i % 500)),
    waitConnections: name === 'TLOCK' || name === 'TTIMEOUT' ? String(2000 + (i % 300)) : '',
    regions: name.startsWith('T') ? 'AccumRg123.DIMS,Document45.REFLOCK' : '',
    durationSec: (i % 977) / 100,
    sql: name === 'DBMSSQL' ? `SELECT T1._Fld${i % 90} FROM dbo._AccumRg${i % 30} T1 JOIN #tt${i % 5} T2 ON 1=1` : '',
    context: `ОбщийМодуль.Модуль${i % 70}.Модуль : ${i % 300} : Выполнить();\nВторая строка`,
    fullDate: `2025-01-15 ${String(10 + (i % 8)).padStart(2, '0')}:${String(minute).padStart(2, '0')}:00.${String(i % 1e6).padStart(6, '0')}`,
    isLockIncident: name.startsWith('T'),
  });
});

describe(`redraw pieces over ${N} events`, () => {
  bench('filterEvents, default filter', () => {
    filterEvents(events, defaultEventFilter());
  });
  bench('filterEvents, context and SQL text', () => {
    filterEvents(events, { ...defaultEventFilter(), contextContains: 'модуль3', sqlContains: 'accumrg' });
  });
  bench('annotateEvent for every event', () => {
    for (const event of events) annotateEvent(event);
  });
  // Fresh copies are never annotated before; the copying alone is timed beside it.
  bench('copies of every event', () => {
    for (const event of events) ({ ...event });
  });
  bench('annotateEvent for copies of every event (first annotation)', () => {
    for (const event of events) annotateEvent({ ...event });
  });
  bench('sortNewestFirst', () => {
    sortNewestFirst(events);
  });
  bench('eventTimeBucket for every event', () => {
    for (const event of events) eventTimeBucket(event);
  });
});
