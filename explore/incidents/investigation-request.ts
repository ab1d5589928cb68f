import type { LockIncident } from '../../engine/lock-incidents';

/** The chat request about one incident: fixed lines, the optional ones only when they have a value. */
export function buildInvestigationRequest(incident: LockIncident, regionDisplay?: string | null): string {
  const lines: string[] = [`Расследуй инцидент блокировки (${incident.type}):`];
  const victimUser = incident.victimUser || incident.user;
  lines.push(`Жертва connectID: ${incident.victimConnectId || ''}${victimUser ? ` (${victimUser})` : ''}`);
  if (incident.blockerConnectId) {
    lines.push(`Виновник connectID: ${incident.blockerConnectId}${incident.blockerUser ? ` (${incident.blockerUser})` : ''}`);
  }
  const regions = regionDisplay || incident.regions;
  if (regions) lines.push(`Regions: ${regions}`);
  if (incident.locks) lines.push(`Locks: ${incident.locks}`);
  if (incident.timeStr) lines.push(`Время: ${incident.timeStr}`);
  lines.push('Дай диагноз и рекомендации по коду (Context) и grep по connectID.');
  return lines.join('\n');
}
