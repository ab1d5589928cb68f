// Frame and start-up of the main page: the left bar, the folder dialog, the binding of the
// controls in their fixed order and the start-up sequence.
import { hooks } from '../engine/hooks';
import { el, openModal, type ModalHandle } from '../ui/product-line-ui';
import { eventStore } from './event-store';
import { runParse, type ParseRunDeps } from './parse-run';
import {
  applyPanelFilter,
  applyPreset,
  resetPanelFilter,
  updateFilterBadge,
} from '../explore/filter-panel';
import { updateWorkspaceLayout } from '../explore/workspace-layout';

export const FOLDER_DIALOG_DELAY_MS = 300;
export const WATCH_HINT_TEXT =
  'Для live-мониторинга включите узкий logcfg (шаблон «Мониторинг инцидентов» в мастере настроек).';

function byId<T extends HTMLElement = HTMLElement>(id: string): T | null {
  return document.getElementById(id) as T | null;
}

export function setLeftBarExpanded(expanded: boolean): void {
  const bar = byId('leftBar');
  if (bar) {
    bar.classList.toggle('left-bar--expanded', expanded);
    bar.classList.toggle('left-bar--collapsed', !expanded);
  }
  byId('toggleLeftBarBtn')?.setAttribute('aria-expanded', expanded ? 'true' : 'false');
}

function isLeftBarExpanded(): boolean {
  return byId('leftBar')?.classList.contains('left-bar--expanded') ?? false;
}

let folderModal: ModalHandle | null = null;

/** True while the folder dialog is on the page. */
export function isFolderModalOpen(): boolean {
  return folderModal !== null;
}

function pressButton(id: string): void {
  byId<HTMLButtonElement>(id)?.click();
}

export function openFolderModal(): void {
  if (folderModal) return;
  let observer: MutationObserver | null = null;
  const modal = openModal({
    title: 'Папка с файлами техжурнала',
    dialogClass: 'folder-modal',
    onClose: () => {
      observer?.disconnect();
      observer = null;
      folderModal = null;
    },
  });
  folderModal = modal;

  const lead = el(
    'p',
    'folder-modal-lead',
    'Выберите каталог с файлами технологического журнала 1С для разбора или включите live-мониторинг.',
  );
  const actions = el('div', 'folder-modal-actions');
  const buttons: [string, string, string, string][] = [
    ['folderModalPickBtn', 'Выбрать папку…', 'btn-primary', 'pickFolderBtn'],
    ['folderModalParseBtn', 'Парсить', 'btn-primary', 'parseBtn'],
    ['folderModalLiveBtn', 'Следить онлайн', 'btn-secondary', 'onlineModeBtn'],
  ];
  for (const [id, text, cls, target] of buttons) {
    const btn = el('button', cls, text);
    btn.type = 'button';
    btn.id = id;
    btn.addEventListener('click', () => pressButton(target));
    actions.append(btn);
  }
  const status = el('div', 'status-line folder-modal-status');
  status.id = 'folderModalStatus';
  status.setAttribute('role', 'status');
  const hint = el('p', 'hint folder-modal-hint');
  hint.append(
    el('span', undefined, WATCH_HINT_TEXT),
    el('br'),
    el('span', undefined, 'Новые строки TDEADLOCK/TTIMEOUT появятся на дашборде в течение нескольких секунд.'),
  );
  modal.body.append(lead, actions, status, hint);

  const fileStatus = byId('fileStatus');
  const mirror = () => {
    status.replaceChildren(...Array.from(fileStatus?.childNodes ?? [], (node) => node.cloneNode(true)));
  };
  mirror();
  if (fileStatus) {
    observer = new MutationObserver(mirror);
    observer.observe(fileStatus, { childList: true, characterData: true, subtree: true });
  }
}

/** Closes the folder dialog if it is open. */
export function closeFolderModal(): void {
  folderModal?.close();
}

function wireLeftBar(): void {
  byId('toggleLeftBarBtn')?.addEventListener('click', () => setLeftBarExpanded(!isLeftBarExpanded()));
  byId('openFolderModalBtn')?.addEventListener('click', () => openFolderModal());
  const folderInput = byId<HTMLInputElement>('logFolderInput');
  byId('pickFolderBtn')?.addEventListener('click', () => folderInput?.click());
  folderInput?.addEventListener('change', () => {
    const label = byId('logFolderLabel');
    if (label) label.textContent = describeChosenFiles(folderInput.files);
  });
}

/** "rphost_1234 — 12 файлов" for the chosen folder, from the files' relative paths. */
export function describeChosenFiles(files: FileList | File[] | null): string {
  const list = files ? Array.from(files) : [];
  if (list.length === 0) return 'Папка не выбрана';
  const path = (list[0] as File & { webkitRelativePath?: string }).webkitRelativePath || '';
  const folder = path.includes('/') ? path.slice(0, path.indexOf('/')) : '';
  const n = list.length;
  const mod10 = n % 10;
  const mod100 = n % 100;
  const word = mod10 === 1 && mod100 !== 11 ? 'файл' : mod10 >= 2 && mod10 <= 4 && (mod100 < 12 || mod100 > 14) ? 'файла' : 'файлов';
  return folder ? `${folder} — ${n} ${word}` : `${n} ${word}`;
}

function wireChatSend(): void {
  const send = () => {
    Promise.resolve()
      .then(() => hooks.handleChatQuestion())
      .catch((error) => console.error('Чат:', error));
  };
  byId('chatSendBtn')?.addEventListener('click', send);
  byId('chatInput')?.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' || event.shiftKey || event.isComposing) return;
    event.preventDefault();
    send();
  });
}

function onLockIncidentDoubleClick(victimConnectId: string): void {
  const field = byId<HTMLInputElement>('connectIdFilter');
  if (field) field.value = victimConnectId;
  applyPreset(null, { connectId: victimConnectId, preset: null });
}

export async function wireMainPage(deps: ParseRunDeps): Promise<void> {
  wireLeftBar();
  hooks.wireChatDialogLinks();
  hooks.wireParseGapButton();
  hooks.wireDiagnosticSnapshot();
  byId('parseBtn')?.addEventListener('click', () => {
    void runParse(deps);
  });
  hooks.wireLiveWatch();
  byId('applyFiltersBtn')?.addEventListener('click', () => applyPanelFilter());
  byId('resetFiltersBtn')?.addEventListener('click', () => resetPanelFilter());
  hooks.wireDashboardCards((preset, patch) => applyPreset(preset as never, patch ?? {}));
  hooks.wireLockIncidentsTable(onLockIncidentDoubleClick);
  hooks.wireChatQuickQuestions();
  hooks.bindWorkspaceSessionBar();
  await hooks.restoreWorkspaceAtStart();
  hooks.renderChatTabs();
  updateWorkspaceLayout();
  updateFilterBadge();
  wireChatSend();
}

export interface StartOptions extends ParseRunDeps {
  navigate?: (url: string) => void;
  folderDialogDelayMs?: number;
}

export interface StartResult {
  redirected: boolean;
  wizardOpened: boolean;
  folderDialogScheduled: boolean;
}

export async function startMainPage(options: StartOptions): Promise<StartResult> {
  await hooks.loadSettings();
  await hooks.engineReady();
  let wizardOpened = false;
  if (hooks.needsOnboardingWizard()) {
    wizardOpened = true;
    await hooks.showOnboardingWizard();
  } else if (hooks.needsLogcfgSetupRedirect()) {
    (options.navigate ?? ((url) => window.location.assign(url)))('settings.html');
    return { redirected: true, wizardOpened: false, folderDialogScheduled: false };
  } else if (hooks.needsLlmSetupPrompt()) {
    await hooks.openLlmSetupDialog();
  }
  await wireMainPage(options);
  await hooks.showDbStructureBadge();
  const empty = eventStore.allEvents.length === 0;
  const folderDialogScheduled = empty && !wizardOpened;
  if (folderDialogScheduled) {
    setTimeout(() => openFolderModal(), options.folderDialogDelayMs ?? FOLDER_DIALOG_DELAY_MS);
  }
  if (!wizardOpened && empty && !hooks.isGettingStartedBannerDismissed()) hooks.showGettingStartedBanner();
  return { redirected: false, wizardOpened, folderDialogScheduled };
}
