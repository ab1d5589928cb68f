import { describe, expect, it } from 'vitest';
import { fileLabel, isJournalFileName, ProgressReporter, RunResult, selectJournalFiles, type JournalFile } from './parse-run-state';
import type { JournalEvent, ParseProgress } from './types';
import { createNoiseStats } from '../parser/worker/event-objects';

function file(name: string, size = 10, webkitRelativePath = ''): JournalFile {
  return Object.assign(new Blob(['x'.repeat(size)]), { name, lastModified: 1, webkitRelativePath });
}

describe('which files a run takes', () => {
  it.each([
    ['25011512.log', true],
    ['2025011512.LOG', true],
    ['journal.Log', true],
    ['logcfg.xml', false],
    ['25011512.log.bak', false],
    ['log', false],
    ['', false],
  ])('%s → %s', (name, taken) => {
    expect(isJournalFileName(name)).toBe(taken);
  });

  it('keeps the chosen order and labels a file by its path in the folder, else its name', () => {
    const files = [file('b.log', 1, 'rphost_2/b.log'), file('a.xml'), file('a.LOG')];
    expect(selectJournalFiles(files).map((f) => f.name)).toEqual(['b.log', 'a.LOG']);
    expect(selectJournalFiles(files).map(fileLabel)).toEqual(['rphost_2/b.log', 'a.LOG']);
  });
});

describe('ProgressReporter', () => {
  it('numbers files from 1 and counts the records of finished files', () => {
    const reports: ParseProgress[] = [];
    const progress = new ProgressReporter(2, (report) => reports.push(report));
    const a = file('a.log', 100);
    const b = file('b.log', 50);
    progress.read(1, b, true);
    progress.read(0, a, true);
    progress.parse(1, b, 48, 0, true);
    progress.fileDone(1, b, 48, 7, true);
    progress.parse(0, a, 99, 0, false);
    progress.fileDone(0, a, 99, 3, false);
    expect(reports).toEqual([
      { phase: 'read', fileIndex: 2, fileCount: 2, fileName: 'b.log', bytesTotal: 50, bytesDone: 0, eventsSoFar: 0, viaWorker: true },
      { phase: 'read', fileIndex: 1, fileCount: 2, fileName: 'a.log', bytesTotal: 100, bytesDone: 0, eventsSoFar: 0, viaWorker: true },
      { phase: 'parse', fileIndex: 2, fileCount: 2, fileName: 'b.log', bytesTotal: 48, bytesDone: 0, eventsSoFar: 0, viaWorker: true },
      { phase: 'file-done', fileIndex: 2, fileCount: 2, fileName: 'b.log', bytesTotal: 48, bytesDone: 48, eventsSoFar: 7, viaWorker: true },
      { phase: 'parse', fileIndex: 1, fileCount: 2, fileName: 'a.log', bytesTotal: 99, bytesDone: 0, eventsSoFar: 7, viaWorker: false },
      { phase: 'file-done', fileIndex: 1, fileCount: 2, fileName: 'a.log', bytesTotal: 99, bytesDone: 99, eventsSoFar: 10, viaWorker: false },
    ]);
  });

  it('works without a callback', () => {
    expect(() => new ProgressReporter(1).read(0, file('a.log'), true)).not.toThrow();
  });
});

describe('RunResult', () => {
  const record = (eventId: string) => ({ eventId }) as JournalEvent;

  it('joins the files in their order whatever order they finish in, with the counters summed', () => {
    const result = new RunResult(3);
    result.add(2, [record('c1')], { ...createNoiseStats(), totalParsed: 4, kept: 1, dropped: 3, sqlFast: 3 });
    result.add(0, [record('a1'), record('a2')], { ...createNoiseStats(), totalParsed: 2, kept: 2 });
    result.add(1, [], { ...createNoiseStats(), totalParsed: 1, dropped: 1, tlockOk: 1 });
    const all = result.assemble();
    expect(all.map((event) => event.eventId)).toEqual(['a1', 'a2', 'c1']);
    expect(all.noiseStats).toEqual({ ...createNoiseStats(), totalParsed: 7, kept: 3, dropped: 4, tlockOk: 1, sqlFast: 3 });
  });

  it('gives an empty list with zero counters for no files', () => {
    const all = new RunResult(0).assemble();
    expect([...all]).toEqual([]);
    expect(all.noiseStats).toEqual(createNoiseStats());
  });

  it('joins a file of more records than a call can take as arguments', () => {
    const result = new RunResult(1);
    const many = Array.from({ length: 300_000 }, (_, i) => record(String(i)));
    result.add(0, many, createNoiseStats());
    expect(result.assemble()).toHaveLength(300_000);
  });
});
