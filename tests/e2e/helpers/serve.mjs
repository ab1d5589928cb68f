// Starts `varnel-cli serve` from the build tree on a free loopback port and hands back its address.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';

export function buildDir() {
  return process.env.VARNEL_BUILD_DIR || join(process.cwd(), 'build');
}

export function cliPath(dir = buildDir()) {
  return join(dir, 'cli', 'varnel-cli');
}

/**
 * Resolves to { url, origin, token, stop } once the server printed its address
 * (http://127.0.0.1:PORT/?token=...). Rejects when it exits first or stays silent.
 */
export function startServe({ cli = cliPath(), args = [], timeoutMs = 20_000 } = {}) {
  if (!existsSync(cli)) return Promise.reject(new Error(`varnel-cli not found: ${cli}`));
  const child = spawn(cli, ['serve', '--port', '0', ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  const stop = () =>
    new Promise((resolve) => {
      if (child.exitCode !== null || child.signalCode !== null) return resolve();
      child.once('exit', () => resolve());
      child.kill('SIGTERM');
      setTimeout(() => child.kill('SIGKILL'), 3000).unref();
    });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      void stop();
      reject(new Error(`varnel-cli serve printed no address in ${timeoutMs} ms:\n${output}`));
    }, timeoutMs);
    const onData = (chunk) => {
      output += chunk.toString();
      const m = /(http:\/\/127\.0\.0\.1:\d+)\/\?token=([\w-]+)/.exec(output);
      if (!m) return;
      clearTimeout(timer);
      child.stdout.off('data', onData);
      resolve({ url: `${m[1]}/?token=${m[2]}`, origin: m[1], token: m[2], stop, process: child });
    };
    child.stdout.on('data', onData);
    child.stderr.on('data', (chunk) => {
      output += chunk.toString();
    });
    child.once('exit', (code, signal) => {
      clearTimeout(timer);
      reject(new Error(`varnel-cli serve exited (${code ?? signal}) before printing its address:\n${output}`));
    });
  });
}
