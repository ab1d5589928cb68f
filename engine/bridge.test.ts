// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

type Bridge = typeof import('./bridge');

async function loadBridge(): Promise<Bridge> {
  vi.resetModules();
  return import('./bridge');
}

function setDesktopHandler(postMessage: ((message: unknown) => Promise<unknown>) | undefined): void {
  (globalThis as { webkit?: unknown }).webkit = postMessage ? { messageHandlers: { varnel: { postMessage } } } : undefined;
}

beforeEach(() => {
  sessionStorage.clear();
  history.replaceState(null, '', '/index.html');
  setDesktopHandler(undefined);
});

afterEach(() => {
  vi.unstubAllGlobals();
  setDesktopHandler(undefined);
});

describe('outside any host', () => {
  it('is not inside a host, offers nothing and rejects with a text', async () => {
    const bridge = await loadBridge();
    expect(bridge.isInsideHost()).toBe(false);
    expect(bridge.isCommandOffered('list_log_files')).toBe(false);
    await expect(bridge.invoke('list_log_files', { dir: '/x' })).rejects.toBe('Команда list_log_files доступна только в приложении');
  });
});

describe('desktop shell', () => {
  it('posts {name, args} and parses the JSON text of the reply', async () => {
    const posted: unknown[] = [];
    setDesktopHandler(async (message) => {
      posted.push(message);
      return '[{"path":"/j/a.log","size":12}]';
    });
    const bridge = await loadBridge();
    expect(bridge.isInsideHost()).toBe(true);
    expect(bridge.isCommandOffered('save_logcfg_file')).toBe(true);
    await expect(bridge.invoke('list_log_files', { dir: '/j' })).resolves.toEqual([{ path: '/j/a.log', size: 12 }]);
    await expect(bridge.invoke('list_workspace_backups')).resolves.toEqual([{ path: '/j/a.log', size: 12 }]);
    expect(posted).toEqual([
      { name: 'list_log_files', args: { dir: '/j' } },
      { name: 'list_workspace_backups', args: {} },
    ]);
  });

  it.each([
    ['an Error', new Error('Каталог не найден: /nope')],
    ['a string', 'Каталог не найден: /nope'],
  ])('rejects with the error text when the host rejects with %s', async (_kind, reason) => {
    setDesktopHandler(() => Promise.reject(reason));
    const bridge = await loadBridge();
    const rejection = await bridge.invoke('list_log_files', { dir: '/nope' }).then(
      () => undefined,
      (r: unknown) => r,
    );
    expect(rejection).toBe('Каталог не найден: /nope');
  });
});

describe('serve mode', () => {
  const token = 'ab'.repeat(32);

  it('takes the token from the address, keeps it for the session and hides it', async () => {
    history.replaceState(null, '', `/settings.html?tab=ai&token=${token}#x`);
    const bridge = await loadBridge();
    expect(sessionStorage.getItem('vl.serve.token')).toBe(token);
    expect(location.pathname + location.search + location.hash).toBe('/settings.html?tab=ai#x');
    expect(bridge.isInsideHost()).toBe(true);
    expect(bridge.isCommandOffered('list_log_files')).toBe(true);
    expect(bridge.isCommandOffered('save_logcfg_file')).toBe(false);

    // A later page of the same tab has no token in its address but still the stored one.
    history.replaceState(null, '', '/index.html');
    expect((await loadBridge()).isInsideHost()).toBe(true);
  });

  it('posts the call with the token header and resolves with the result', async () => {
    sessionStorage.setItem('vl.serve.token', token);
    const fetchMock = vi.fn(async () => new Response('{"ok":true,"result":{"content":"x","new_offset":1}}', { status: 200 }));
    vi.stubGlobal('fetch', fetchMock);
    const bridge = await loadBridge();
    await expect(bridge.invoke('read_file_from_offset', { path: '/a.log', offset: 0 })).resolves.toEqual({ content: 'x', new_offset: 1 });
    expect(fetchMock).toHaveBeenCalledTimes(1);
    const [url, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe('/api/invoke');
    expect(init.method).toBe('POST');
    expect((init.headers as Record<string, string>)['X-Varnel-Token']).toBe(token);
    expect(JSON.parse(init.body as string)).toEqual({ name: 'read_file_from_offset', args: { path: '/a.log', offset: 0 } });
  });

  it.each([
    ['a command error', 200, '{"ok":false,"error":"Пустой id сессии"}', 'Пустой id сессии'],
    ['a refusal', 403, '{"ok":false,"error":"Запрос отклонён: missing or wrong token"}', 'Запрос отклонён: missing or wrong token'],
    ['a body that is not JSON', 502, 'bad gateway', 'HTTP 502'],
  ])('rejects with a text on %s', async (_kind, status, body, text) => {
    sessionStorage.setItem('vl.serve.token', token);
    vi.stubGlobal('fetch', async () => new Response(body, { status }));
    const bridge = await loadBridge();
    const rejection = await bridge.invoke('read_workspace_backup', { sessionId: '' }).then(
      () => undefined,
      (r: unknown) => r,
    );
    expect(rejection).toBe(text);
  });

  it('rejects with a text when the server cannot be reached', async () => {
    sessionStorage.setItem('vl.serve.token', token);
    vi.stubGlobal('fetch', () => Promise.reject(new TypeError('Failed to fetch')));
    const bridge = await loadBridge();
    await expect(bridge.invoke('list_workspace_backups')).rejects.toBe('Failed to fetch');
  });
});
