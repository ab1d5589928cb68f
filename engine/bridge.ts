// Page-side call of the host's native commands.
//
// Desktop shell: a script message handler with reply, window.webkit.messageHandlers.varnel;
// the host answers with the command's JSON result as text, or rejects with the error text.
// Serve mode: POST /api/invoke on the page's own origin, carrying the run token that the
// address printed by `varnel-cli serve` holds. The page takes the token from its address on
// first load, keeps it in session storage and removes it from the visible address.

const TOKEN_STORAGE_KEY = 'vl.serve.token';
const TOKEN_QUERY_PARAM = 'token';
const TOKEN_HEADER = 'X-Varnel-Token';
const INVOKE_PATH = '/api/invoke';

// Commands that need a window of the host; the serve mode has none, so the pages use their
// browser fallback (a download) instead.
const WINDOW_ONLY_COMMANDS: ReadonlySet<string> = new Set(['save_logcfg_file']);

interface ScriptMessageHandler {
  postMessage(message: unknown): Promise<unknown>;
}

function desktopHandler(): ScriptMessageHandler | undefined {
  const webkit = (globalThis as { webkit?: { messageHandlers?: { varnel?: ScriptMessageHandler } } }).webkit;
  return webkit?.messageHandlers?.varnel;
}

function sessionStore(): Storage | undefined {
  try {
    return globalThis.sessionStorage;
  } catch {
    return undefined; // storage disabled for this page
  }
}

// Moves a token from the address into session storage. Runs once when the module loads.
function adoptTokenFromAddress(): void {
  if (typeof location === 'undefined' || typeof history === 'undefined') return;
  const url = new URL(location.href);
  const token = url.searchParams.get(TOKEN_QUERY_PARAM);
  if (token === null) return;
  sessionStore()?.setItem(TOKEN_STORAGE_KEY, token);
  url.searchParams.delete(TOKEN_QUERY_PARAM);
  history.replaceState(history.state, '', url.pathname + url.search + url.hash);
}

function serveToken(): string | null {
  return sessionStore()?.getItem(TOKEN_STORAGE_KEY) ?? null;
}

adoptTokenFromAddress();

/** True inside the desktop shell or a page of the serve mode. */
export function isInsideHost(): boolean {
  return desktopHandler() !== undefined || serveToken() !== null;
}

/** Whether the host this page runs in offers the command (false outside any host). */
export function isCommandOffered(name: string): boolean {
  if (desktopHandler() !== undefined) return true;
  if (serveToken() !== null) return !WINDOW_ONLY_COMMANDS.has(name);
  return false;
}

function errorText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message;
  return String(reason);
}

async function invokeDesktop(handler: ScriptMessageHandler, name: string, args: Record<string, unknown>): Promise<unknown> {
  let reply: unknown;
  try {
    reply = await handler.postMessage({ name, args });
  } catch (reason) {
    throw errorText(reason);
  }
  if (typeof reply !== 'string') throw `Некорректный ответ хоста на команду ${name}`;
  return JSON.parse(reply);
}

async function invokeServe(token: string, name: string, args: Record<string, unknown>): Promise<unknown> {
  let response: Response;
  try {
    response = await fetch(INVOKE_PATH, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', [TOKEN_HEADER]: token },
      body: JSON.stringify({ name, args }),
      cache: 'no-store',
    });
  } catch (reason) {
    throw errorText(reason);
  }
  let answer: { ok?: unknown; result?: unknown; error?: unknown } | undefined;
  try {
    answer = (await response.json()) as typeof answer;
  } catch {
    answer = undefined;
  }
  if (answer?.ok === true && response.ok) return answer.result;
  if (typeof answer?.error === 'string') throw answer.error;
  throw `HTTP ${response.status} ${response.statusText}`.trim();
}

/**
 * Runs a native command of the host. Resolves with the command's JSON result; rejects with the
 * error text (a string, not an Error).
 */
export async function invoke<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  const handler = desktopHandler();
  if (handler !== undefined) return (await invokeDesktop(handler, name, args)) as T;
  const token = serveToken();
  if (token !== null) return (await invokeServe(token, name, args)) as T;
  throw `Команда ${name} доступна только в приложении`;
}
