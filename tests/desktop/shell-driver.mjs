// Drives the desktop shell `varnel` under a virtual X server through its automation hook
// (VARNEL_AUTOMATION=1: page loads and eval answers on stdout, requests on stdin).
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { readdirSync, readFileSync } from 'node:fs';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';

const PREFIX = 'varnel-automation: ';

/** Starts Xvfb on a display number it picks itself; resolves with { display, stop() }. */
export async function startXvfb({ width = 1600, height = 1000 } = {}) {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const number = await new Promise((resolve, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(text.trim());
    });
    xvfb.on('exit', (code) => reject(new Error(`Xvfb ended with ${code}`)));
    setTimeout(() => reject(new Error('Xvfb did not start')), 20000).unref();
  });
  return {
    display: `:${number}`,
    async stop() {
      if (xvfb.exitCode === null) {
        xvfb.kill('SIGTERM');
        await once(xvfb, 'exit');
      }
    },
  };
}

/** The page-side bridge module (engine/bridge.ts) as a script body that returns its exports. */
export function bridgeModuleSource() {
  const file = fileURLToPath(new URL('../../engine/bridge.ts', import.meta.url));
  const { outputText } = ts.transpileModule(readFileSync(file, 'utf8'), {
    compilerOptions: { module: ts.ModuleKind.CommonJS, target: ts.ScriptTarget.ES2022 },
  });
  return `const exports = {}; const module = { exports };\n${outputText}\nreturn module.exports === exports ? exports : module.exports;`;
}

/** Launches the shell; the returned handle waits for loads, evaluates page code and closes. */
export function launchShell(executable, { env = {}, display }) {
  const started = process.hrtime.bigint();
  const child = spawn(executable, [], {
    env: { ...process.env, ...env, DISPLAY: display, VARNEL_AUTOMATION: '1' },
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal, stderr })));

  const waiting = []; // { kind, resolve, reject }
  const loads = [];
  createInterface({ input: child.stdout }).on('line', (line) => {
    if (!line.startsWith(PREFIX)) return;
    const rest = line.slice(PREFIX.length);
    const space = rest.indexOf(' ');
    const kind = rest.slice(0, space);
    const payload = rest.slice(space + 1);
    if (kind === 'loaded') {
      const [ms, uri] = [Number(payload.slice(0, payload.indexOf(' '))), payload.slice(payload.indexOf(' ') + 1)];
      const wallMs = Number(process.hrtime.bigint() - started) / 1e6;
      loads.push({ ms, wallMs, uri });
      const i = waiting.findIndex((w) => w.kind === 'load');
      if (i >= 0) waiting.splice(i, 1)[0].resolve(loads.shift());
      return;
    }
    const i = waiting.findIndex((w) => w.kind === 'eval');
    if (i < 0) return;
    const w = waiting.splice(i, 1)[0];
    if (kind === 'result') w.resolve(JSON.parse(payload));
    else w.reject(new Error(`page eval failed: ${JSON.parse(payload)}`));
  });
  exited.then(() => {
    for (const w of waiting.splice(0)) w.reject(new Error(`varnel exited before answering; stderr:\n${stderr}`));
  });

  function expect(kind, timeoutMs) {
    return new Promise((resolve, reject) => {
      const entry = { kind, resolve, reject };
      waiting.push(entry);
      setTimeout(() => {
        const i = waiting.indexOf(entry);
        if (i >= 0) {
          waiting.splice(i, 1);
          reject(new Error(`no ${kind} answer within ${timeoutMs} ms; stderr:\n${stderr}`));
        }
      }, timeoutMs).unref();
    });
  }

  return {
    child,
    exited,
    /** Resolves with { ms (inside the shell, from main), wallMs (from spawn), uri } of the next load. */
    nextLoad(timeoutMs = 30000) {
      if (loads.length) return Promise.resolve(loads.shift());
      return expect('load', timeoutMs);
    },
    /** Runs `body` as an async function in the page; resolves with its JSON result. */
    eval(body, timeoutMs = 30000) {
      const answer = expect('eval', timeoutMs);
      child.stdin.write(`eval ${JSON.stringify(body)}\n`);
      return answer;
    },
    close() {
      child.stdin.write('close\n');
      return exited;
    },
    kill() {
      if (child.exitCode === null) child.kill('SIGKILL');
    },
  };
}

/**
 * A process and all its descendants, from /proc: name, RSS in KiB and CPU time used so far in
 * ms (user + system; clock ticks of 10 ms).
 */
export function treeRssKiB(pid) {
  const seen = new Map();
  const visit = (p) => {
    try {
      const status = readFileSync(`/proc/${p}/status`, 'utf8');
      const name = /^Name:\s+(.*)$/m.exec(status)?.[1] ?? '?';
      const rss = Number(/^VmRSS:\s+(\d+)/m.exec(status)?.[1] ?? 0);
      const stat = readFileSync(`/proc/${p}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const cpuMs = (Number(fields[11]) + Number(fields[12])) * 10; // utime, stime
      seen.set(p, { name, rss, cpuMs });
      for (const task of readdirSync(`/proc/${p}/task`)) {
        const children = readFileSync(`/proc/${p}/task/${task}/children`, 'utf8').trim();
        for (const child of children.split(/\s+/).filter(Boolean)) visit(Number(child));
      }
    } catch {
      // the process ended meanwhile
    }
  };
  visit(pid);
  return [...seen.values()];
}
