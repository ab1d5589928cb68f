// Page-side call of the host's native commands.
// Desktop shell: a script message handler with reply; serve mode: POST /api/invoke with the run token.

interface WebKitBridge {
  messageHandlers?: { varnel?: { postMessage(message: unknown): Promise<unknown> } };
}

function webkitBridge(): WebKitBridge['messageHandlers'] | undefined {
  return (globalThis as unknown as { webkit?: WebKitBridge }).webkit?.messageHandlers;
}

function serveToken(): string | null {
  const meta = document.querySelector<HTMLMetaElement>('meta[name="varnel-token"]');
  return meta?.content || sessionStorage.getItem('vl.serve.token');
}

export function isInsideHost(): boolean {
  return Boolean(webkitBridge()?.varnel) || Boolean(serveToken());
}

export async function invoke<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  throw new Error(`invoke ${name} ${JSON.stringify(args)}: not wired yet`);
}
