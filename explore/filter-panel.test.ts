// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { registerHook, resetHooks } from '../engine/hooks';
import { eventStore, setAllEvents, setFilteredEvents } from '../ingest/event-store';
import { defaultEventFilter, type EventFilter } from './event-filter';
import {
  applyFilterSpec,
  applyPanelFilter,
  applyPreset,
  buildFilterSummary,
  getFilterSpec,
  readPositiveNumber,
  refreshFiltersAndViews,
  resetPanelFilter,
  syncFilterSpecToDom,
} from './filter-panel';
import { loadMainPageMarkup, makeEvent } from './journal-event.fixture';

const $ = <T extends HTMLElement = HTMLInputElement>(id: string) => document.getElementById(id) as T;
const optionValues = (id: string) => Array.from($<HTMLSelectElement>(id).options, (o) => o.value);
const selectedValues = (id: string) => Array.from($<HTMLSelectElement>(id).selectedOptions, (o) => o.value);

const events = [
  makeEvent({ eventId: '1', eventName: 'TTIMEOUT', user: 'Яковлев', connectId: '10', waitConnections: '20', isLockIncident: true, fullDate: '2024-05-01 10:00:00', durationSec: 20 }),
  makeEvent({ eventId: '2', eventName: 'EXCP', user: 'Абрамова', connectId: '20', fullDate: '2024-05-01 11:00:00' }),
  makeEvent({ eventId: '3', eventName: 'DBMSSQL', user: 'ёжиков', connectId: '30', sql: 'SELECT 1', durationSec: 4, fullDate: '2024-05-02 09:00:00' }),
  makeEvent({ eventId: '4', eventName: 'CALL', user: '', fullDate: '2024-05-02 12:00:00', durationSec: 1 }),
];

beforeEach(() => {
  loadMainPageMarkup();
  resetHooks();
  setAllEvents(events.map((e) => ({ ...e })), null);
  setFilteredEvents([]);
  eventStore.knownUsers.clear();
});

describe('readPositiveNumber', () => {
  it.each([
    ['1,5', 1.5],
    ['2.25s', 2.25],
    ['0', null],
    ['-2', null],
    ['', null],
    ['abc', null],
  ])('%j → %s', (text, expected) => expect(readPositiveNumber(text)).toBe(expected));
});

describe('getFilterSpec and syncFilterSpecToDom', () => {
  it('reads every control, trimming the texts and dropping the preset', () => {
    refreshFiltersAndViews();
    $('dateFrom').value = '2024-05-01';
    $('timeTo').value = '12:30';
    $<HTMLSelectElement>('userFilter').value = 'Яковлев';
    for (const o of $<HTMLSelectElement>('eventTypeFilter').options) o.selected = o.value === 'EXCP' || o.value === 'CALL';
    $('connectIdFilter').value = '  22040277 ';
    $('minDurationFilter').value = '0.5';
    $('lockOnlyFilter').checked = true;
    $('contextContainsFilter').value = ' Модуль ';
    $('sqlContainsFilter').value = ' select ';
    $('slowSqlThreshold').value = '5';
    expect(getFilterSpec()).toEqual({
      ...defaultEventFilter(),
      dateFrom: '2024-05-01',
      timeTo: '12:30',
      user: 'Яковлев',
      eventTypes: ['CALL', 'EXCP'],
      connectId: '22040277',
      minDurationSec: 0.5,
      lockOnly: true,
      contextContains: 'Модуль',
      sqlContains: 'select',
      slowSqlThresholdSec: 5,
      preset: null,
    });
  });

  it('writes every field but the threshold, and reads back what it wrote', () => {
    refreshFiltersAndViews();
    $('slowSqlThreshold').value = '7';
    const filter: EventFilter = {
      ...defaultEventFilter(),
      dateTo: '2024-05-02',
      timeFrom: '09:00',
      user: 'Абрамова',
      eventTypes: ['DBMSSQL'],
      minDurationSec: 1.5,
      sqlContains: 'x',
      slowSqlThresholdSec: 3,
    };
    syncFilterSpecToDom(filter);
    expect($('slowSqlThreshold').value).toBe('7');
    expect(getFilterSpec()).toEqual({ ...filter, slowSqlThresholdSec: 7 });
  });

  it('works with controls missing from the page', () => {
    document.body.innerHTML = '<input id="connectIdFilter" value=" 5 ">';
    expect(getFilterSpec()).toEqual({ ...defaultEventFilter(), connectId: '5' });
    syncFilterSpecToDom({ ...defaultEventFilter(), connectId: '6' });
    expect($('connectIdFilter').value).toBe('6');
  });
});

describe('option lists', () => {
  it('sorts users by Russian collation and event names as text, keeping valid choices', () => {
    refreshFiltersAndViews();
    expect(optionValues('userFilter')).toEqual(['', 'Абрамова', 'ёжиков', 'Яковлев']);
    expect($<HTMLSelectElement>('userFilter').options[0].textContent).toBe('Все');
    expect(optionValues('eventTypeFilter')).toEqual(['CALL', 'DBMSSQL', 'EXCP', 'TTIMEOUT']);

    $<HTMLSelectElement>('userFilter').value = 'Яковлев';
    for (const o of $<HTMLSelectElement>('eventTypeFilter').options) o.selected = o.value === 'EXCP';
    // a new parse without that user
    setAllEvents([events[1], events[2]].map((e) => ({ ...e })), null);
    refreshFiltersAndViews({ useDomFilters: true });
    expect($<HTMLSelectElement>('userFilter').value).toBe('');
    expect(selectedValues('eventTypeFilter')).toEqual(['EXCP']);
  });

  it('offers event names absent from the selection', () => {
    refreshFiltersAndViews({ filterSpec: { eventTypes: ['EXCP'] } });
    expect(eventStore.filteredEvents.map((e) => e.eventId)).toEqual(['2']);
    expect(optionValues('eventTypeFilter')).toEqual(['CALL', 'DBMSSQL', 'EXCP', 'TTIMEOUT']);
  });
});

describe('applyFilterSpec', () => {
  it('completes a partial record, writes it into the panel and stores the selection', () => {
    refreshFiltersAndViews();
    $('dateFrom').value = '2024-05-02';
    $('lockOnlyFilter').checked = true;
    const selection = applyFilterSpec({ connectId: '20' });
    expect(selection.map((e) => e.eventId)).toEqual(['1', '2']);
    expect(eventStore.filteredEvents).toBe(selection);
    expect($('dateFrom').value).toBe('');
    expect($('lockOnlyFilter').checked).toBe(false);
    expect($('connectIdFilter').value).toBe('20');
  });

  it('without a record reads the panel and writes nothing back', () => {
    $('connectIdFilter').value = ' 30 ';
    expect(applyFilterSpec().map((e) => e.eventId)).toEqual(['3']);
    expect($('connectIdFilter').value).toBe(' 30 ');
  });
});

describe('refreshFiltersAndViews', () => {
  it('applies, annotates, draws in order and schedules the save unless told not to', () => {
    const calls: string[] = [];
    registerHook('renderStatistics', (ev) => calls.push(`stats:${ev.length}`));
    registerHook('renderDashboard', (ev) => {
      calls.push(`dash:${ev.length}`);
    });
    registerHook('scheduleWorkspaceSave', () => calls.push('save'));
    const selection = refreshFiltersAndViews({ filterSpec: { preset: 'SLOW_SQL' } });
    expect(selection.map((e) => e.eventId)).toEqual(['3']);
    expect(selection[0].summary).toBe('SQL-запрос 4 с.');
    expect(document.querySelectorAll('#eventsTableBody tr')).toHaveLength(1);
    expect(calls).toEqual(['stats:1', 'dash:1', 'save']);
    expect([...eventStore.knownUsers].sort()).toEqual(['Абрамова', 'Яковлев', 'ёжиков'].sort());

    calls.length = 0;
    refreshFiltersAndViews({ useDomFilters: true, skipPersist: true });
    expect(calls).toEqual(['stats:4', 'dash:4']);
  });

  it('keeps known users when resetUsers is false', () => {
    eventStore.knownUsers.add('Из live');
    refreshFiltersAndViews({ useDomFilters: true, resetUsers: false });
    expect(optionValues('userFilter')).toContain('Из live');
  });

  it('switches the layout by whether there are events at all', () => {
    refreshFiltersAndViews({ filterSpec: { user: 'нет такого' } });
    const row = document.querySelector('.workspace-row')!;
    expect(row.classList.contains('workspace-row--split')).toBe(true);
    expect(row.classList.contains('workspace-row--chat-focus')).toBe(false);
    expect(document.querySelector('.app-main')!.classList.contains('app-main--chat-focus')).toBe(false);
    expect($('workspaceSessionsBar').parentElement!.id).toBe('workspaceSessionsMountDashboard');
    expect([$('workspaceSessionsMountDashboard').hidden, $('workspaceSessionsMountChat').hidden]).toEqual([false, true]);
    expect($<HTMLTextAreaElement>('chatInput').placeholder).toBe(
      'После «Парсить» появится краткий итог. Спросите: медленный SQL, EXCP, блокировки…',
    );

    setAllEvents([], null);
    refreshFiltersAndViews();
    expect(row.classList.contains('workspace-row--chat-focus')).toBe(true);
    expect(row.classList.contains('workspace-row--split')).toBe(false);
    expect(document.querySelector('.app-main')!.classList.contains('app-main--chat-focus')).toBe(true);
    expect($('workspaceSessionsBar').parentElement!.id).toBe('workspaceSessionsMountChat');
    expect([$('workspaceSessionsMountDashboard').hidden, $('workspaceSessionsMountChat').hidden]).toEqual([true, false]);
    expect($<HTMLTextAreaElement>('chatInput').placeholder).toBe(
      'Опишите задачу: что анализируем, какие симптомы, какая конфигурация 1С…',
    );
  });

  it('reports a failing dashboard on the console without stopping the table', async () => {
    registerHook('renderDashboard', () => Promise.reject(new Error('boom')));
    const errors: unknown[] = [];
    const original = console.error;
    console.error = (...args: unknown[]) => errors.push(args);
    try {
      refreshFiltersAndViews();
      await new Promise((r) => setTimeout(r, 0));
    } finally {
      console.error = original;
    }
    expect(document.querySelectorAll('#eventsTableBody tr')).toHaveLength(4);
    expect(errors).toEqual([['Дашборд:', new Error('boom')]]);
  });
});

describe('presets and buttons', () => {
  it('a preset clears the event-name choice and is not shown in the badge', () => {
    refreshFiltersAndViews();
    for (const o of $<HTMLSelectElement>('eventTypeFilter').options) o.selected = o.value === 'EXCP' || o.value === 'CALL';
    const selection = applyPreset('TTIMEOUT');
    expect(selection.map((e) => e.eventId)).toEqual(['1']);
    expect(selectedValues('eventTypeFilter')).toEqual([]);
    expect($('filterActiveBadge').hidden).toBe(true);
  });

  it('a patch keeps the other fields and drops the preset', () => {
    refreshFiltersAndViews();
    $('dateFrom').value = '2024-05-01';
    applyPreset(null, { connectId: '20', preset: null });
    expect(eventStore.filteredEvents.map((e) => e.eventId)).toEqual(['1', '2']);
    expect($('filterActiveBadge').textContent).toBe('Фильтр: дата 2024-05-01–… · connectID: 20');
  });

  it('"Применить" drops a preset set earlier; "Сбросить" keeps the threshold field but applies 3', () => {
    refreshFiltersAndViews();
    applyPreset('TTIMEOUT');
    expect(applyPanelFilter()).toHaveLength(4);

    $('slowSqlThreshold').value = '5';
    $('connectIdFilter').value = '10';
    $<HTMLSelectElement>('userFilter').value = 'Яковлев';
    const captured: number[] = [];
    registerHook('renderStatistics', () => captured.push(getFilterSpec().slowSqlThresholdSec));
    expect(resetPanelFilter()).toHaveLength(4);
    expect($('slowSqlThreshold').value).toBe('5');
    expect($('connectIdFilter').value).toBe('');
    expect($<HTMLSelectElement>('userFilter').value).toBe('');
    expect(applyPreset('SLOW_SQL').map((e) => e.eventId)).toEqual([]);
    $('slowSqlThreshold').value = '4';
    expect(applyPreset('SLOW_SQL').map((e) => e.eventId)).toEqual(['3']);
  });
});

describe('buildFilterSummary', () => {
  const cases: [string, Partial<EventFilter>, string][] = [
    ['nothing', {}, ''],
    ['open end date', { dateFrom: '2024-05-01' }, 'дата 2024-05-01–…'],
    ['open start time', { timeTo: '10:00' }, 'время …–10:00'],
    ['types and lock', { eventTypes: ['EXCP', 'TLOCK'], lockOnly: true }, 'типы: EXCP, TLOCK · только блокировки'],
    [
      'everything',
      {
        dateFrom: '2024-05-01', dateTo: '2024-05-02', timeFrom: '09:00', timeTo: '18:00', user: 'Иванов', eventTypes: ['CALL'],
        connectId: '7', lockOnly: true, minDurationSec: 2.5, contextContains: 'a', sqlContains: 'b', preset: 'EXCP',
      },
      'дата 2024-05-01–2024-05-02 · время 09:00–18:00 · пользователь: Иванов · типы: CALL · connectID: 7 · только блокировки · ≥ 2.5 с · Context… · SQL…',
    ],
  ];
  it.each(cases)('%s', (_n, filter, expected) => {
    expect(buildFilterSummary({ ...defaultEventFilter(), ...filter })).toBe(expected);
  });
});
