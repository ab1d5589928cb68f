import { describe, expect, it } from 'vitest';
import { annotateEvent, deadlockParticipants, sqlTables } from './annotate';
import { makeEvent } from '../explore/journal-event.fixture';

describe('annotateEvent summary by kind', () => {
  const cases: [string, Parameters<typeof makeEvent>[0], string][] = [
    [
      'lock timeout names both connections and the region',
      { eventName: 'TTIMEOUT', connectId: '12', waitConnections: '34', regions: 'AccumRg12345.DIMS' },
      'Таймаут блокировки: соединение 12 не дождалось соединение 34; область: AccumRg12345.DIMS.',
    ],
    [
      'lock wait with duration',
      { eventName: 'TLOCK', connectId: '5', waitConnections: '9', regions: 'Document42.REFLOCK', durationSec: 2.5 },
      'Ожидание блокировки (2.5 с): соединение 5 ждало соединение 9; область: Document42.REFLOCK.',
    ],
    [
      'long region list is shortened',
      { eventName: 'TTIMEOUT', connectId: '1', waitConnections: '2', regions: 'A,B,C,D,E' },
      'Таймаут блокировки: соединение 1 не дождалось соединение 2; область: A, B, C и ещё 2.',
    ],
    [
      'deadlock participants',
      {
        eventName: 'TDEADLOCK',
        connectId: '7',
        deadlockIntersections: '7 8 AccumRg1.DIMS Exclusive Fld1=1,8 7 AccumRg1.DIMS Shared Fld1=1',
        regions: 'AccumRg1.DIMS',
      },
      'Взаимоблокировка: соединения 7, 8; область: AccumRg1.DIMS.',
    ],
    [
      'exception: first line after the id',
      { eventName: 'EXCP', context: 'Форма.Модуль : 10\nID исключения: abc\nОшибка при вызове метода контекста (Записать)\nвторая строка' },
      'Исключение: Ошибка при вызове метода контекста (Записать)',
    ],
    [
      'exception without id: Descr of the raw text',
      { eventName: 'EXCP', rawLog: "10:00.000000-0,EXCP,1,Descr='  \nНарушение уникальности ключа\nдетали',Context=x" },
      'Исключение: Нарушение уникальности ключа',
    ],
    [
      'slow SQL: duration and tables',
      {
        eventName: 'DBMSSQL',
        durationSec: 4.25,
        sql: 'SELECT T1._Fld1 FROM dbo._AccumRg123 T1 INNER JOIN [dbo].[_Reference45] T2 ON 1=1 WHERE EXISTS(SELECT 1 FROM #tt7)',
      },
      'SQL-запрос 4.25 с; таблицы: _AccumRg123, _Reference45, #tt7.',
    ],
    ['SQL without text', { eventName: 'DBPOSTGRS', durationSec: 1 }, 'SQL-запрос 1 с; текста запроса нет.'],
    [
      'call: first frame and duration',
      { eventName: 'CALL', durationSec: 12.3456, context: '\n  ОбщийМодуль.Обмен.Модуль : 120 : Выполнить();\nВторой кадр' },
      'Вызов: ОбщийМодуль.Обмен.Модуль : 120 : Выполнить();, 12.346 с.',
    ],
    ['call of zero duration without context', { eventName: 'CALL', durationSec: 0 }, 'Вызов без контекста.'],
    ['other event', { eventName: 'CONN', eventType: 'Соединение', durationSec: 0 }, 'Соединение.'],
    ['other event with duration and context', { eventName: 'SDBL', eventType: 'SDBL', durationSec: 0.25, context: 'Модуль : 7' }, 'SDBL, 0.25 с, Модуль : 7.'],
    ['frame ending in a semicolon gets no extra stop', { eventName: 'CALL', context: 'Модуль : 7 : Выполнить();' }, 'Вызов: Модуль : 7 : Выполнить();'],
    [
      'incompletely parsed lock timeout says what is missing',
      {
        eventName: 'TTIMEOUT',
        parseIncomplete: true,
        parseErrors: ['lock_missing_connectId', 'ttimeout_missing_WaitConnections'],
      },
      'Таймаут блокировки: соединение (номер не указан) не дождалось неизвестное соединение. Запись разобрана не полностью: нет номер соединения (t:connectID), ожидаемое соединение (WaitConnections).',
    ],
    [
      'orphan fragment',
      { eventName: '_UNPARSED', parseIncomplete: true, parseErrors: ['orphan_fragment', 'context_present_but_unparsed'] },
      'Фрагмент без начала записи: строки без заголовка записи (начало записи осталось в предыдущем файле); не разобрано: значение Context.',
    ],
  ];
  it.each(cases)('%s', (_n, over, expected) => {
    const event = makeEvent(over);
    expect(annotateEvent(event)).toBe(event);
    expect(event.summary).toBe(expected);
  });

  it('cuts a very long exception line', () => {
    const event = annotateEvent(makeEvent({ eventName: 'EXCP', context: 'ID исключения: 1\n' + 'я'.repeat(500) }));
    expect(event.summary.length).toBeLessThanOrEqual('Исключение: '.length + 160);
    expect(event.summary.endsWith('…')).toBe(true);
  });
});

describe('aiPrompt', () => {
  it('asks about the event with its time, connection, explanation and raw text', () => {
    const event = annotateEvent(
      makeEvent({ eventName: 'TTIMEOUT', fullDate: '2025-01-15 12:45:31', connectId: '12', waitConnections: '34', rawLog: 'RAW' }),
    );
    expect(event.aiPrompt).toContain('TTIMEOUT (2025-01-15 12:45:31, connectID 12)');
    expect(event.aiPrompt).toContain(event.summary);
    expect(event.aiPrompt).toContain('Запись журнала:\nRAW');
  });
});

describe('helpers', () => {
  it.each([
    ['UPDATE _Document1 SET x=1', ['_Document1']],
    ['INSERT INTO #tt1 (a) SELECT a FROM dbo._InfoRg5 WHERE 1=1', ['#tt1', '_InfoRg5']],
    ['delete from "public"._reference9', ['_reference9']],
    ['SELECT 1', []],
  ])('sqlTables(%j)', (sql, expected) => {
    expect(sqlTables(sql)).toEqual(expected);
  });

  it('deadlock participants include the own connection and skip malformed pieces', () => {
    expect(deadlockParticipants('3 4 R X, garbage, 4 5 R Y', '9')).toEqual(['9', '3', '4', '5']);
  });
});

describe('annotateEvent on an event annotated before', () => {
  const base = () =>
    makeEvent({ eventName: 'TTIMEOUT', connectId: '12', waitConnections: '34', regions: 'AccumRg1.DIMS', fullDate: '2025-01-15 10:00:00.000000' });
  it.each<[string, (e: ReturnType<typeof makeEvent>) => void]>([
    ['a repaired field', (e) => (e.waitConnections = '56')],
    ['the event name changed', (e) => (e.eventName = 'TLOCK')],
    ['a parse error pushed into the same list', (e) => {
      e.parseIncomplete = true;
      e.parseErrors.push('ttimeout_missing_WaitConnections');
    }],
    ['the raw text replaced', (e) => (e.rawLog = 'p:processName=x')],
    ['the user set', (e) => (e.user = 'Иванов')],
  ])('builds the texts again after %s', (_name, change) => {
    const event = annotateEvent(base());
    change(event);
    event.summary = '';
    event.aiPrompt = '';
    annotateEvent(event);
    const fresh = annotateEvent(Object.assign(base(), { ...event, summary: '', aiPrompt: '', parseErrors: [...event.parseErrors] }));
    const before = annotateEvent(base());
    expect([event.summary, event.aiPrompt]).toEqual([fresh.summary, fresh.aiPrompt]);
    expect([event.summary, event.aiPrompt]).not.toEqual([before.summary, before.aiPrompt]);
  });

  it('restores the texts of an unchanged event that someone cleared', () => {
    const event = annotateEvent(base());
    const { summary, aiPrompt } = event;
    event.summary = '';
    event.aiPrompt = 'другое';
    annotateEvent(event);
    expect([event.summary, event.aiPrompt]).toEqual([summary, aiPrompt]);
  });
});
