// Records that cross from the parser worker to the pages.

export interface JournalEvent {
  dateTime: Date | null;
  dateStr: string;
  timeStr: string;
  eventId: string;
  eventName: string;
  eventType: string;
  level: string;
  user: string;
  computer: string;
  application: string;
  durationSec: number | null;
  durationMicros: number | null;
  sql: string;
  planSQLText: string;
  context: string;
  summary: string;
  aiPrompt: string;
  fullDate: string;
  connectId: string;
  waitConnections: string;
  regions: string;
  locks: string;
  deadlockIntersections: string;
  processName: string;
  sessionId: string;
  dbms: string;
  trans: string;
  rowsAffected: number | null;
  sdblFunc: string;
  isLockIncident: boolean;
  rawLog: string;
  fileName: string;
  parseIncomplete: boolean;
  parseErrors: string[];
  parseRepairedByLlm: boolean;
  parseGapHandled?: boolean;
}

export interface NoiseStats {
  totalParsed: number;
  kept: number;
  dropped: number;
  tlockOk: number;
  sdblBegin: number;
  sdblCommit: number;
  sdblOther: number;
  sqlFast: number;
  otherNoise: number;
}

export interface ParseProgress {
  phase: 'read' | 'parse' | 'file-done';
  fileIndex?: number;
  fileCount?: number;
  fileName?: string;
  bytesTotal?: number;
  bytesDone?: number;
  eventsSoFar?: number;
  viaWorker?: boolean;
}

export type ParsedEvents = JournalEvent[] & { noiseStats: NoiseStats };

export interface ParseOptions {
  onProgress?: (report: ParseProgress) => void;
}
