// Hand-made journal events for the dashboard and incident tests.
import type { JournalEvent } from '../../engine/types';
import { makeEvent as makeBlankEvent } from '../journal-event.fixture';

/** A lock-aware test record: the label defaults to the event name, lock events flagged. */
export function makeEvent(fields: Partial<JournalEvent> & { eventName: string }): JournalEvent {
  return makeBlankEvent({
    eventType: fields.eventName,
    isLockIncident: ['TLOCK', 'TTIMEOUT', 'TDEADLOCK'].includes(fields.eventName),
    ...fields,
  });
}

/** An event at a UTC minute offset from 2025-01-15 00:00. */
export function eventAtMinute(minute: number, fields: Partial<JournalEvent> & { eventName: string }): JournalEvent {
  const ms = Date.UTC(2025, 0, 15) + minute * 60_000;
  const iso = new Date(ms).toISOString();
  return makeEvent({ dateTime: new Date(ms), fullDate: `${iso.slice(0, 10)} ${iso.slice(11, 19)}.000000`, dateStr: iso.slice(0, 10), ...fields });
}
