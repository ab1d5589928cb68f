// Calls from the main page into features that are built later (dashboard, lock incidents, chat,
// saved analyses, wizard, parse-gap log, live watch, diagnostic snapshot, settings checks).
// Every hook starts as a no-op with a neutral answer, so the page works without those features.
//
// To plug a feature in, import its module once from ingest/main.ts and register its functions
// there (or in the feature's own module, if it is imported for its side effect):
//
//   import { registerHook } from '../engine/hooks';
//   registerHook('renderDashboard', (events) => renderDashboard(events));
//
// Two buttons of the events table's title row are in the markup with the class `is-hidden` until
// their feature is plugged in: `parseGapLogBtn` (its wireParseGapButton hook removes the class)
// and `diagnosticSnapshotBtn` (likewise in wireDiagnosticSnapshot), so no dead button is shown.
//
// The page always calls `hooks.<name>(...)` at the moment of use, so a hook registered at any time
// before the call takes effect. Hooks may be synchronous or return a promise; the page awaits
// those whose result it needs (restore, badge, parse-gap pass, dashboard).
import type { JournalEvent } from './types';

export type ApplyPresetFn = (preset: string | null, patch?: Record<string, unknown>) => unknown;

export interface MainPageHooks {
  /** Loads AppSettings before anything else runs. */
  loadSettings(): void | Promise<void>;
  /** The analysis engine's start-up step, awaited before the page goes on. */
  engineReady(): void | Promise<void>;
  needsOnboardingWizard(): boolean;
  needsLogcfgSetupRedirect(): boolean;
  needsLlmSetupPrompt(): boolean;
  showOnboardingWizard(): void | Promise<void>;
  /** Opens the LLM connection dialog in its required form. */
  openLlmSetupDialog(): void | Promise<void>;
  /** Shows the database-structure badge when a structure is loaded. */
  showDbStructureBadge(): void | Promise<void>;
  isGettingStartedBannerDismissed(): boolean;
  showGettingStartedBanner(): void;
  dismissGettingStartedBanner(): void;

  // wireMainPage, in binding order
  wireChatDialogLinks(): void;
  wireParseGapButton(): void;
  wireDiagnosticSnapshot(): void;
  wireLiveWatch(): void;
  wireDashboardCards(apply: ApplyPresetFn): void;
  wireLockIncidentsTable(onDoubleClick: (victimConnectId: string) => void): void;
  wireChatQuickQuestions(): void;
  bindWorkspaceSessionBar(): void;
  /** Restores the last saved analysis into the store; writes its own message to fileStatus. */
  restoreWorkspaceAtStart(): void | Promise<void>;
  renderChatTabs(): void;
  /** Sends the question of chatInput (button and Enter). */
  handleChatQuestion(): void | Promise<void>;

  // redraw
  renderStatistics(events: JournalEvent[]): void;
  renderDashboard(events: JournalEvent[]): void | Promise<void>;
  /** Returns how many events the pass took. */
  runParseGapHandling(events: JournalEvent[]): number | Promise<number>;
  refreshParseGapBadge(): void;

  // after a parse
  runParseBriefSummaryInChat(reason: 'parse' | 'new_chat'): void | Promise<void>;
  /** Saves the current analysis now (after a parse). */
  saveWorkspaceSnapshot(): void | Promise<void>;
  /** Schedules a debounced save (after a filter change). */
  scheduleWorkspaceSave(): void;
  renderWorkspaceTabs(): void;
}

const noop = (): void => {};

function defaultHooks(): MainPageHooks {
  return {
    loadSettings: noop,
    engineReady: noop,
    needsOnboardingWizard: () => false,
    needsLogcfgSetupRedirect: () => false,
    needsLlmSetupPrompt: () => false,
    showOnboardingWizard: noop,
    openLlmSetupDialog: noop,
    showDbStructureBadge: noop,
    isGettingStartedBannerDismissed: () => false,
    showGettingStartedBanner: noop,
    dismissGettingStartedBanner: noop,
    wireChatDialogLinks: noop,
    wireParseGapButton: noop,
    wireDiagnosticSnapshot: noop,
    wireLiveWatch: noop,
    wireDashboardCards: noop,
    wireLockIncidentsTable: noop,
    wireChatQuickQuestions: noop,
    bindWorkspaceSessionBar: noop,
    restoreWorkspaceAtStart: noop,
    renderChatTabs: noop,
    handleChatQuestion: noop,
    renderStatistics: noop,
    renderDashboard: noop,
    runParseGapHandling: () => 0,
    refreshParseGapBadge: noop,
    runParseBriefSummaryInChat: noop,
    saveWorkspaceSnapshot: noop,
    scheduleWorkspaceSave: noop,
    renderWorkspaceTabs: noop,
  };
}

export const hooks: MainPageHooks = defaultHooks();

export function registerHook<K extends keyof MainPageHooks>(name: K, fn: MainPageHooks[K]): void {
  hooks[name] = fn;
}

/** Puts every hook back to its no-op (tests). */
export function resetHooks(): void {
  Object.assign(hooks, defaultHooks());
}
