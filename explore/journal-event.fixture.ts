// Test records: a complete JournalEvent with neutral values, overridden per case.
import type { JournalEvent } from '../engine/types';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';

export function makeEvent(over: Partial<JournalEvent> = {}): JournalEvent {
  return {
    dateTime: null,
    dateStr: '',
    timeStr: '',
    eventId: '',
    eventName: '',
    eventType: '',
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
    isLockIncident: false,
    rawLog: '',
    fileName: '',
    parseIncomplete: false,
    parseErrors: [],
    parseRepairedByLlm: false,
    ...over,
  };
}

/** Puts the body of the real index.html into the current (jsdom) document. */
export function loadMainPageMarkup(): void {
  const html = readFileSync(resolve(import.meta.dirname, '..', 'index.html'), 'utf8');
  const body = /<body>([\s\S]*)<\/body>/.exec(html);
  document.body.innerHTML = body ? body[1] : '';
}
