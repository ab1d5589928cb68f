// Hand-made journal events for the dashboard and incident tests.
import type { JournalEvent } from '../../engine/types';

export function makeEvent(fields: Partial<JournalEvent> & { eventName: string }): JournalEvent {
  return {
    dateTime: null,
    dateStr: '',
    timeStr: '',
    eventId: '',
    eventType: fields.eventName,
    level: '',
    user: '',
    computer: '',
    application: '',
    durationSec: null,
    durationMicros: null,
    sql: '',
    planSQLText: '',
    context: '',
    summary: '',
    aiPrompt: '',
    fullDate: '',
    connectId: '',
    waitConnections: '',
    regions: '',
    locks: '',
    deadlockIntersections: '',
    processName: '',
    sessionId: '',
    dbms: '',
    trans: '',
    rowsAffected: null,
    sdblFunc: '',
    isLockIncident: ['TLOCK', 'TTIMEOUT', 'TDEADLOCK'].includes(fields.eventName),
    rawLog: '',
    fileName: '',
    parseIncomplete: false,
    parseErrors: [],
    parseRepairedByLlm: false,
    ...fields,
  };
}

/** An event at a UTC minute offset from 2025-01-15 00:00. */
export function eventAtMinute(minute: number, fields: Partial<JournalEvent> & { eventName: string }): JournalEvent {
  const ms = Date.UTC(2025, 0, 15) + minute * 60_000;
  const iso = new Date(ms).toISOString();
  return makeEvent({ dateTime: new Date(ms), fullDate: `${iso.slice(0, 10)} ${iso.slice(11, 19)}.000000`, dateStr: iso.slice(0, 10), ...fields });
}
