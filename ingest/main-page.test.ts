// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { JournalEvent, NoiseStats, ParseOptions } from '../engine/types';
import { registerHook, resetHooks } from '../engine/hooks';
import { eventStore, setAllEvents } from './event-store';
import { closeFolderModal, describeChosenFiles, isFolderModalOpen, openFolderModal, setLeftBarExpanded, startMainPage } from './main-page';
import { runParse } from './parse-run';
import { loadMainPageMarkup, makeEvent } from '../explore/journal-event.fixture';

const $ = <T extends HTMLElement = HTMLElement>(id: string) => document.getElementById(id) as T;
const fileStatusSpan = () => $('fileStatus').querySelector('span');
const overlays = () => document.querySelectorAll('.sql-modal-overlay');

function chooseFiles(names: string[]): void {
  const files = names.map((n) => new File(['x'], n));
  Object.defineProperty($('logFolderInput'), 'files', { value: files, configurable: true });
}

const stats: NoiseStats = {
  totalParsed: 1500, kept: 3, dropped: 1497, tlockOk: 1497, sdblBegin: 0, sdblCommit: 0, sdblOther: 0, sqlFast: 0, otherNoise: 0,
};

function parsed(events: JournalEvent[], noise: NoiseStats = stats) {
  return Object.assign(events, { noiseStats: noise });
}

beforeEach(() => {
  loadMainPageMarkup();
  resetHooks();
  setAllEvents([], null);
  eventStore.lastNoiseStats = null;
});
afterEach(() => {
  closeFolderModal();
  vi.useRealTimers();
});

describe('left bar', () => {
  it('two clicks on the toggle return it to collapsed', () => {
    setLeftBarExpanded(false);
    const bar = $('leftBar');
    const btn = $('toggleLeftBarBtn');
    return startMainPage({ parseLogFiles: async () => parsed([]), folderDialogDelayMs: 10_000 }).then(() => {
      expect([bar.className, btn.getAttribute('aria-expanded')]).toEqual(['left-bar left-bar--collapsed', 'false']);
      btn.click();
      expect([bar.className, btn.getAttribute('aria-expanded')]).toEqual(['left-bar left-bar--expanded', 'true']);
      btn.click();
      expect([bar.className, btn.getAttribute('aria-expanded')]).toEqual(['left-bar left-bar--collapsed', 'false']);
    });
  });

  it.each([
    [[], 'Папка не выбрана'],
    [[{ webkitRelativePath: 'rphost_1/24010415.log' }], 'rphost_1 — 1 файл'],
    [Array(3).fill({ webkitRelativePath: 'logs/a.log' }), 'logs — 3 файла'],
    [Array(11).fill({ webkitRelativePath: 'a.log' }), '11 файлов'],
    [Array(22).fill({ webkitRelativePath: 'x/a.log' }), 'x — 22 файла'],
  ])('describes the chosen files %#', (files, expected) => {
    expect(describeChosenFiles(files as File[])).toBe(expected);
  });
});

describe('folder dialog', () => {
  it('shows one dialog with its texts and buttons', () => {
    openFolderModal();
    openFolderModal();
    expect(overlays()).toHaveLength(1);
    const dialog = document.querySelector('.sql-modal.folder-modal')!;
    expect(dialog.getAttribute('aria-labelledby')).toBe(dialog.querySelector('.sql-modal-title')!.id);
    expect(dialog.querySelector('.sql-modal-title')!.textContent).toBe('Папка с файлами техжурнала');
    expect(Array.from(dialog.querySelectorAll('.folder-modal-actions button'), (b) => [b.id, b.textContent, b.className])).toEqual([
      ['folderModalPickBtn', 'Выбрать папку…', 'btn-primary'],
      ['folderModalParseBtn', 'Парсить', 'btn-primary'],
      ['folderModalLiveBtn', 'Следить онлайн', 'btn-secondary'],
    ]);
    expect(dialog.textContent).toContain('Новые строки TDEADLOCK/TTIMEOUT появятся на дашборде в течение нескольких секунд.');
  });

  it.each([
    ['close button', () => document.querySelector<HTMLButtonElement>('.folder-modal .sql-modal-close')!.click()],
    ['overlay', () => document.querySelector<HTMLElement>('.sql-modal-overlay')!.click()],
    ['Escape', () => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))],
  ])('closes on the %s but not on a click inside', (_n, close) => {
    openFolderModal();
    document.querySelector<HTMLElement>('.folder-modal-lead')!.click();
    expect(isFolderModalOpen()).toBe(true);
    close();
    expect(overlays()).toHaveLength(0);
    expect(isFolderModalOpen()).toBe(false);
  });

  it('its buttons press the left bar controls and the dialog stays open', () => {
    const pressed: string[] = [];
    for (const id of ['logFolderInput', 'parseBtn', 'onlineModeBtn']) $(id).addEventListener('click', () => pressed.push(id));
    $('pickFolderBtn').addEventListener('click', () => $('logFolderInput').click());
    openFolderModal();
    for (const id of ['folderModalPickBtn', 'folderModalParseBtn', 'folderModalLiveBtn']) $(id).click();
    expect(pressed).toEqual(['logFolderInput', 'parseBtn', 'onlineModeBtn']);
    expect(isFolderModalOpen()).toBe(true);
  });

  it('mirrors fileStatus while open and stops after closing', async () => {
    $('fileStatus').innerHTML = '<span class="info">до</span>';
    openFolderModal();
    expect($('folderModalStatus').innerHTML).toBe('<span class="info">до</span>');
    $('fileStatus').querySelector('span')!.textContent = 'Разбор: файл 1/2…';
    await Promise.resolve();
    expect($('folderModalStatus').textContent).toBe('Разбор: файл 1/2…');
    const status = $('folderModalStatus');
    closeFolderModal();
    $('fileStatus').textContent = 'после';
    await Promise.resolve();
    expect(status.textContent).toBe('Разбор: файл 1/2…');
  });
});

describe('start-up', () => {
  function recordHooks(over: Partial<Record<string, unknown>> = {}) {
    const calls: string[] = [];
    const simple = [
      'loadSettings', 'engineReady', 'showOnboardingWizard', 'openLlmSetupDialog', 'showDbStructureBadge',
      'showGettingStartedBanner', 'wireChatDialogLinks', 'wireParseGapButton', 'wireDiagnosticSnapshot', 'wireLiveWatch',
      'wireDashboardCards', 'wireLockIncidentsTable', 'wireChatQuickQuestions', 'bindWorkspaceSessionBar',
      'restoreWorkspaceAtStart', 'renderChatTabs',
    ] as const;
    for (const name of simple) registerHook(name, (() => void calls.push(name)) as never);
    for (const [name, value] of Object.entries(over)) registerHook(name as never, value as never);
    return calls;
  }
  const wiring = [
    'wireChatDialogLinks', 'wireParseGapButton', 'wireDiagnosticSnapshot', 'wireLiveWatch', 'wireDashboardCards',
    'wireLockIncidentsTable', 'wireChatQuickQuestions', 'bindWorkspaceSessionBar', 'restoreWorkspaceAtStart', 'renderChatTabs',
  ];

  it('first start: binds in order, then the banner, and the folder dialog about 300 ms later', async () => {
    vi.useFakeTimers();
    const calls = recordHooks();
    const result = await startMainPage({ parseLogFiles: async () => parsed([]) });
    expect(calls).toEqual(['loadSettings', 'engineReady', ...wiring, 'showDbStructureBadge', 'showGettingStartedBanner']);
    expect(result).toEqual({ redirected: false, wizardOpened: false, folderDialogScheduled: true });
    vi.advanceTimersByTime(299);
    expect(isFolderModalOpen()).toBe(false);
    vi.advanceTimersByTime(1);
    expect(isFolderModalOpen()).toBe(true);
  });

  it('a restored analysis with events: no dialog, no banner', async () => {
    vi.useFakeTimers();
    const calls = recordHooks({
      restoreWorkspaceAtStart: () => {
        setAllEvents([makeEvent({ eventId: 'r' })], null);
      },
    });
    const result = await startMainPage({ parseLogFiles: async () => parsed([]) });
    vi.advanceTimersByTime(1000);
    expect(isFolderModalOpen()).toBe(false);
    expect(calls).not.toContain('showGettingStartedBanner');
    expect(result.folderDialogScheduled).toBe(false);
  });

  it('wizard due: the wizard opens, no dialog and no banner', async () => {
    vi.useFakeTimers();
    const calls = recordHooks({ needsOnboardingWizard: () => true, needsLlmSetupPrompt: () => true });
    await startMainPage({ parseLogFiles: async () => parsed([]) });
    vi.advanceTimersByTime(1000);
    expect(calls.slice(0, 3)).toEqual(['loadSettings', 'engineReady', 'showOnboardingWizard']);
    expect(calls).not.toContain('openLlmSetupDialog');
    expect(calls).not.toContain('showGettingStartedBanner');
    expect(isFolderModalOpen()).toBe(false);
  });

  it('journal set-up due: goes to settings.html and binds nothing', async () => {
    const calls = recordHooks({ needsLogcfgSetupRedirect: () => true });
    const navigate = vi.fn();
    const result = await startMainPage({ parseLogFiles: async () => parsed([]), navigate });
    expect(navigate).toHaveBeenCalledWith('settings.html');
    expect(calls).toEqual(['loadSettings', 'engineReady']);
    expect(result.redirected).toBe(true);
    $('toggleLeftBarBtn').click();
    expect($('toggleLeftBarBtn').getAttribute('aria-expanded')).toBe('false');
  });

  it('LLM set-up due: the dialog opens before binding', async () => {
    const calls = recordHooks({ needsLlmSetupPrompt: () => true });
    await startMainPage({ parseLogFiles: async () => parsed([]), folderDialogDelayMs: 10_000 });
    expect(calls.slice(0, 4)).toEqual(['loadSettings', 'engineReady', 'openLlmSetupDialog', 'wireChatDialogLinks']);
  });

  it('Enter sends, Shift+Enter does not', async () => {
    const sent: number[] = [];
    recordHooks({ handleChatQuestion: () => sent.push(1) });
    await startMainPage({ parseLogFiles: async () => parsed([]), folderDialogDelayMs: 10_000 });
    const input = $('chatInput');
    const enter = new KeyboardEvent('keydown', { key: 'Enter', cancelable: true });
    input.dispatchEvent(enter);
    const shiftEnter = new KeyboardEvent('keydown', { key: 'Enter', shiftKey: true, cancelable: true });
    input.dispatchEvent(shiftEnter);
    $('chatSendBtn').click();
    await Promise.resolve();
    await Promise.resolve();
    expect([enter.defaultPrevented, shiftEnter.defaultPrevented, sent.length]).toEqual([true, false, 2]);
  });
});

describe('parse run', () => {
  const deps = (impl: (files: File[], options: ParseOptions) => Promise<JournalEvent[]>) => ({ parseLogFiles: impl });

  it('without files shows the error and leaves the store', async () => {
    setAllEvents([makeEvent({ eventId: 'keep' })], null);
    chooseFiles([]);
    await runParse(deps(async () => parsed([])));
    expect([fileStatusSpan()!.className, fileStatusSpan()!.textContent]).toEqual(['err', 'Выберите папку с файлами.']);
    expect(eventStore.allEvents.map((e) => e.eventId)).toEqual(['keep']);
  });

  it('shows progress, replaces the store, sets the dates and ends with the counts', async () => {
    chooseFiles(['25011512.log', '25011713.log']);
    const seen: string[] = [];
    const order: string[] = [];
    registerHook('runParseBriefSummaryInChat', (reason) => void order.push(`brief:${reason}`));
    registerHook('saveWorkspaceSnapshot', () => void order.push('save'));
    registerHook('renderWorkspaceTabs', () => void order.push('tabs'));
    registerHook('dismissGettingStartedBanner', () => void order.push('banner'));
    $('dateFrom').setAttribute('value', '');
    setAllEvents([makeEvent({ eventId: 'old' })], null);
    await runParse(
      deps(async (files, { onProgress }) => {
        expect(files.map((f) => f.name)).toEqual(['25011512.log', '25011713.log']);
        seen.push($('fileStatus').textContent!);
        onProgress?.({ phase: 'parse', fileIndex: 2, fileCount: 2, bytesTotal: 100, bytesDone: 50, viaWorker: true });
        seen.push($('fileStatus').textContent!);
        return parsed([
          makeEvent({ eventId: 'a', user: 'Петров', fullDate: '2025-01-17 13:00:00', eventName: 'CALL' }),
          makeEvent({ eventId: 'b', fullDate: '', dateStr: '2025-01-15', eventName: 'EXCP' }),
          makeEvent({ eventId: 'c', fullDate: '2025-01-16 09:00:00', eventName: 'CALL' }),
        ]);
      }),
    );
    expect(seen).toEqual(['Чтение и разбор файлов…', 'Разбор: файл 2/2 50% (фон)…']);
    expect(eventStore.allEvents.map((e) => e.eventId)).toEqual(['a', 'b', 'c']);
    expect(eventStore.lastNoiseStats).toEqual(stats);
    expect([($('dateFrom') as HTMLInputElement).value, ($('dateTo') as HTMLInputElement).value]).toEqual(['2025-01-15', '2025-01-17']);
    expect(document.querySelectorAll('#eventsTableBody tr')).toHaveLength(3);
    expect(Array.from($<HTMLSelectElement>('userFilter').options, (o) => o.value)).toEqual(['', 'Петров']);
    expect(order).toEqual(['brief:parse', 'save', 'tabs', 'banner']);
    const spans = $('fileStatus').querySelectorAll('span');
    expect(Array.from(spans, (s) => [s.className, s.textContent])).toEqual([
      ['ok', 'Файлы обработаны. В таблице: 3.'],
      ['hint status-hint', 'Отброшено как шум: 1\u00a0497 из 1\u00a0500 записей (TLOCK без ожидания — 1\u00a0497).'],
    ]);
  });

  it('a result without records keeps the date fields', async () => {
    chooseFiles(['empty.log']);
    ($('dateFrom') as HTMLInputElement).value = '2020-01-01';
    await runParse(deps(async () => parsed([], { ...stats, totalParsed: 0, kept: 0, dropped: 0, tlockOk: 0 })));
    expect(($('dateFrom') as HTMLInputElement).value).toBe('2020-01-01');
    expect($('fileStatus').textContent).toBe('Файлы обработаны. В таблице: 0.');
  });

  it.each([
    ['engine failure keeps the old store', 'engine', ['old']],
    ['failure after the store was replaced keeps the new records', 'brief', ['n']],
  ])('%s', async (_n, where, ids) => {
    chooseFiles(['a.log']);
    setAllEvents([makeEvent({ eventId: 'old' })], null);
    registerHook('runParseBriefSummaryInChat', () => {
      if (where === 'brief') throw new Error('чат недоступен');
    });
    const errors: unknown[] = [];
    const original = console.error;
    console.error = (...args: unknown[]) => errors.push(args[0]);
    try {
      await runParse(
        deps(async () => {
          if (where === 'engine') throw new Error('worker упал');
          return parsed([makeEvent({ eventId: 'n' })]);
        }),
      );
    } finally {
      console.error = original;
    }
    expect(errors).toEqual(['Ошибка разбора файлов:']);
    expect(fileStatusSpan()!.className).toBe('err');
    expect(fileStatusSpan()!.textContent).toBe(
      `Ошибка разбора файлов: ${where === 'engine' ? 'worker упал' : 'чат недоступен'}`,
    );
    expect(eventStore.allEvents.map((e) => e.eventId)).toEqual(ids);
  });

  it('a run overtaken by a newer click discards its result, whatever order they finish in', async () => {
    chooseFiles(['a.log']);
    let finishFirst!: (v: JournalEvent[]) => void;
    const first = runParse(deps(() => new Promise((resolve) => (finishFirst = resolve))));
    const second = runParse(deps(async () => parsed([makeEvent({ eventId: 'second' })])));
    await second;
    finishFirst(parsed([makeEvent({ eventId: 'first1' }), makeEvent({ eventId: 'first2' })]));
    await first;
    expect(eventStore.allEvents.map((e) => e.eventId)).toEqual(['second']);
    expect($('fileStatus').textContent).toBe('Файлы обработаны. В таблице: 1.Отброшено как шум: 1\u00a0497 из 1\u00a0500 записей (TLOCK без ожидания — 1\u00a0497).');
  });

  it('a run that ends replaces records appended meanwhile', async () => {
    chooseFiles(['a.log']);
    await runParse(
      deps(async () => {
        eventStore.allEvents.push(makeEvent({ eventId: 'from-watch' }));
        return parsed([makeEvent({ eventId: 'run' })]);
      }),
    );
    expect(eventStore.allEvents.map((e) => e.eventId)).toEqual(['run']);
  });
});
