import { describe, expect, it } from 'vitest';
import type { LockIncident } from '../../engine/lock-incidents';
import { buildInvestigationRequest } from './investigation-request';

function incident(fields: Partial<LockIncident>): LockIncident {
  return {
    id: 'i1',
    type: 'TTIMEOUT',
    timeStr: '',
    fullDate: '',
    victimConnectId: '',
    victimUser: '',
    user: '',
    blockerConnectId: '',
    blockerUser: '',
    regions: '',
    locks: '',
    waitDurationSec: null,
    ...fields,
  };
}

describe('buildInvestigationRequest', () => {
  it.each([
    [
      'every line',
      incident({ victimConnectId: '100', victimUser: 'Иванов', blockerConnectId: '200', blockerUser: 'Петров', regions: 'InfoRg1.DIMS', locks: 'InfoRg1.DIMS Exclusive', timeStr: '05:10.123456' }),
      'Регистр сведений InfoRg1 (измерения)',
      [
        'Расследуй инцидент блокировки (TTIMEOUT):',
        'Жертва connectID: 100 (Иванов)',
        'Виновник connectID: 200 (Петров)',
        'Regions: Регистр сведений InfoRg1 (измерения)',
        'Locks: InfoRg1.DIMS Exclusive',
        'Время: 05:10.123456',
        'Дай диагноз и рекомендации по коду (Context) и grep по connectID.',
      ],
    ],
    [
      'culprit without a user, raw regions, victim user from the incident user',
      incident({ type: 'TLOCK_WAIT', victimConnectId: '5', user: 'Сидоров', blockerConnectId: '1', regions: 'Document7' }),
      undefined,
      [
        'Расследуй инцидент блокировки (TLOCK_WAIT):',
        'Жертва connectID: 5 (Сидоров)',
        'Виновник connectID: 1',
        'Regions: Document7',
        'Дай диагноз и рекомендации по коду (Context) и grep по connectID.',
      ],
    ],
    [
      'nothing known',
      incident({ type: 'EXCP' }),
      '',
      ['Расследуй инцидент блокировки (EXCP):', 'Жертва connectID: ', 'Дай диагноз и рекомендации по коду (Context) и grep по connectID.'],
    ],
  ])('%s', (_name, value, display, lines) => {
    expect(buildInvestigationRequest(value, display)).toBe(lines.join('\n'));
  });
});
