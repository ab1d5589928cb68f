// The serve mode as a browser and an attacker see it: who may run commands, what the resources
// carry, and the page-side bridge in Chromium under the content security policy.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { bridgeModuleSource } from '../desktop/shell-driver.mjs';
import { launchBrowser } from './helpers/browser.mjs';
import { cliPath, startServe } from './helpers/serve.mjs';
import { createSuite } from './helpers/suite.mjs';

const suite = createSuite('serve-security');
const work = mkdtempSync(join(tmpdir(), 'varnel-serve-'));
// The backup commands write under the data folder; keep it inside the test's folder.
process.env.XDG_DATA_HOME = join(work, 'data');
const backupDir = join(work, 'data', '1c-varnel', 'log');
const pagesDir = process.env.VARNEL_PAGES_DIR;

/** One HTTP request with exactly the headers given (node:http, so Host and Origin are ours). */
function request(port, { method = 'GET', path = '/', headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, method, path, headers, setHost: !('Host' in headers) }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks).toString('utf8') }));
    });
    req.on('error', reject);
    if (body !== undefined) req.write(body);
    req.end();
  });
}

const server = await startServe();
const port = Number(new URL(server.origin).port);
const own = { Host: `127.0.0.1:${port}`, Origin: server.origin, 'X-Varnel-Token': server.token, 'Content-Type': 'application/json' };
const backupCall = (sessionId) => JSON.stringify({ name: 'write_workspace_backup', args: { sessionId, json: `{"id":"${sessionId}"}` } });

try {
  await suite.step('the address carries a 256-bit token and the server listens on loopback only', async () => {
    assert.match(server.token, /^[0-9a-f]{64}$/);
    assert.match(server.origin, /^http:\/\/127\.0\.0\.1:\d+$/);
  });

  await suite.step('command calls without our token, Host and Origin are refused before they run', async () => {
    const cases = [
      ['no token', { ...own, 'X-Varnel-Token': undefined }],
      ['wrong token', { ...own, 'X-Varnel-Token': 'f'.repeat(64) }],
      ['token of another length', { ...own, 'X-Varnel-Token': server.token.slice(0, 32) }],
      ['foreign Host', { ...own, Host: `attacker.example:${port}` }],
      ['Host with another port', { ...own, Host: `127.0.0.1:${port + 1}` }],
      ['no Origin', { ...own, Origin: undefined }],
      ['foreign Origin', { ...own, Origin: 'http://attacker.example' }],
      ['https Origin', { ...own, Origin: `https://127.0.0.1:${port}` }],
    ];
    for (const [i, [what, headers]] of cases.entries()) {
      const clean = Object.fromEntries(Object.entries(headers).filter(([, v]) => v !== undefined));
      const sessionId = `ws_refused_${i}`;
      const answer = await request(port, { method: 'POST', path: '/api/invoke', headers: clean, body: backupCall(sessionId) });
      assert.equal(answer.status, 403, what);
      assert.equal(JSON.parse(answer.body).ok, false, what);
      assert.equal(existsSync(join(backupDir, `snapshot_${sessionId}.json`)), false, `${what}: the command did not run`);
    }
    // The refusal comes before the body is read: a caller without the token that announces a
    // gigabyte and sends nothing still gets its 403.
    const socket = net.connect(port, '127.0.0.1');
    await once(socket, 'connect');
    socket.write(`POST /api/invoke HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nOrigin: ${server.origin}\r\nContent-Type: application/json\r\nContent-Length: 1000000000\r\n\r\n`);
    const [head] = await Promise.race([
      once(socket, 'data'),
      new Promise((_, reject) => setTimeout(() => reject(new Error('the server waited for the body')), 10000).unref()),
    ]);
    socket.destroy();
    assert.match(String(head), /^HTTP\/1\.1 403 /);
    const preflight = await request(port, { method: 'OPTIONS', path: '/api/invoke', headers: { Host: own.Host, Origin: 'http://attacker.example' } });
    assert.equal(preflight.status, 403);
    assert.equal(preflight.headers['access-control-allow-origin'], undefined);
  });

  await suite.step('a call with our token, Host and Origin runs the command', async () => {
    for (const [i, host] of [`127.0.0.1:${port}`, `localhost:${port}`].entries()) {
      const sessionId = `ws_allowed_${i}`;
      const origin = `http://${host}`;
      const answer = await request(port, { method: 'POST', path: '/api/invoke', headers: { ...own, Host: host, Origin: origin }, body: backupCall(sessionId) });
      assert.equal(answer.status, 200, answer.body);
      assert.deepEqual(JSON.parse(answer.body), { ok: true, result: null });
      assert.equal(readFileSync(join(backupDir, `snapshot_${sessionId}.json`), 'utf8'), `{"id":"${sessionId}"}`);
    }
  });

  await suite.step('command errors and malformed calls come back as texts', async () => {
    const cases = [
      ['a command error', JSON.stringify({ name: 'read_workspace_backup', args: { sessionId: '  ' } }), 200, /^Пустой id сессии$/],
      ['an unknown command', JSON.stringify({ name: 'format_disk', args: {} }), 200, /format_disk/],
      ['the save dialog, which needs a window', JSON.stringify({ name: 'save_logcfg_file', args: { xml: '<a/>', defaultDir: work } }), 200, /save_logcfg_file|недоступ|окн/i],
      ['a body that is not JSON', 'list_log_files', 400, /JSON/],
      ['args that are not an object', JSON.stringify({ name: 'list_log_files', args: [1] }), 400, /объект/],
    ];
    for (const [what, body, status, text] of cases) {
      const answer = await request(port, { method: 'POST', path: '/api/invoke', headers: own, body });
      assert.equal(answer.status, status, what);
      const parsed = JSON.parse(answer.body);
      assert.equal(parsed.ok, false, what);
      assert.equal(typeof parsed.error, 'string', what);
      assert.match(parsed.error, text, what);
    }
    assert.equal(existsSync(join(work, 'logcfg.xml')), false, 'nothing was saved');
  });

  await suite.step('resources are served with their type and policy, by the lookup fallbacks', async () => {
    const cases = [
      ['/', '/index.html', /^text\/html/],
      ['/index.html#top', '/index.html', /^text\/html/],
      ['/settings.html?tab=ai', '/settings.html', /^text\/html/],
      ['/debug/trace', '/debug/trace.html', /^text\/html/],
      ['/architecture/chat-routing', '/architecture/chat-routing.html', /^text\/html/],
      ['/assets/not-in-the-table.js', '/index.html', /^text\/html/],
      [`/${encodeURIComponent('информация-по-блокировкам-1с.md')}`, '/информация-по-блокировкам-1с.md', /^text\//],
    ];
    for (const [path, file, type] of cases) {
      const answer = await request(port, { path, headers: { Host: own.Host } });
      assert.equal(answer.status, 200, path);
      assert.match(answer.headers['content-type'], type, path);
      assert.match(answer.headers['content-security-policy'], /^default-src 'self'; connect-src 'self' http:\/\/localhost:\* http:\/\/127\.0\.0\.1:\* /, path);
      assert.doesNotMatch(answer.headers['content-security-policy'], /wasm-unsafe-eval/, path);
      assert.equal(answer.headers['x-content-type-options'], 'nosniff', path);
      if (pagesDir) assert.equal(answer.body, readFileSync(join(pagesDir, file), 'utf8'), `${path} is ${file}`);
    }
    const script = /src="\.?\/?(assets\/main-[0-9a-z]{8}\.js)"/.exec((await request(port, { headers: { Host: own.Host } })).body)?.[1];
    assert.ok(script, 'index.html names its main script');
    const js = await request(port, { path: `/${script}`, headers: { Host: own.Host } });
    assert.match(js.headers['content-type'], /^text\/javascript/);
    const foreign = await request(port, { path: '/index.html', headers: { Host: 'rebound.example' } });
    assert.equal(foreign.status, 403, 'a foreign Host gets no pages either');
  });

  const loopbackApi = http.createServer((req, res) => {
    res.writeHead(200, { 'Access-Control-Allow-Origin': '*', 'Content-Type': 'application/json' });
    res.end('{"models":[]}');
  });
  loopbackApi.listen(0, '127.0.0.1');
  await once(loopbackApi, 'listening');
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage();
    await page.addInitScript(() => {
      window.__violations = [];
      document.addEventListener('securitypolicyviolation', (e) => window.__violations.push({ directive: e.violatedDirective, blocked: e.blockedURI }));
    });
    await page.goto(server.url, { waitUntil: 'load' });
    await page.evaluate(`globalThis.__bridge = (function () { ${bridgeModuleSource()} })();`);

    await suite.step('the page keeps the token for the session and hides it from the address', async () => {
      const state = await page.evaluate(() => ({ href: location.href, stored: sessionStorage.getItem('vl.serve.token'), violations: window.__violations }));
      assert.equal(state.href, `${server.origin}/`);
      assert.equal(state.stored, server.token);
      assert.deepEqual(state.violations, [], 'the page loads without policy violations');
    });

    await suite.step('invoke in Chromium round-trips a command and rejects with a text', async () => {
      const journal = join(work, 'journal');
      mkdirSync(join(journal, 'rphost_7'), { recursive: true });
      writeFileSync(join(journal, 'rphost_7', '24010112.log'), 'abc');
      writeFileSync(join(journal, 'other.txt'), 'x');
      const outcome = await page.evaluate(
        async ([dir, missing]) => {
          const { invoke, isInsideHost, isCommandOffered } = globalThis.__bridge;
          const listed = await invoke('list_log_files', { dir });
          const error = await invoke('list_log_files', { dir: missing }).then(() => null, (e) => e);
          const save = await invoke('save_logcfg_file', { xml: '<a/>', defaultDir: dir }).then(() => null, (e) => e);
          return { inside: isInsideHost(), offered: isCommandOffered('save_logcfg_file'), listed, error, errorType: typeof error, saveType: typeof save };
        },
        [journal, join(work, 'missing')],
      );
      assert.equal(outcome.inside, true);
      assert.equal(outcome.offered, false, 'the page falls back to a download for the logcfg file');
      assert.deepEqual(outcome.listed.map((e) => [e.relative_path, e.size]), [['rphost_7/24010112.log', 3]]);
      assert.equal(outcome.errorType, 'string');
      assert.equal(outcome.error, `Каталог не найден: ${join(work, 'missing')}`);
      assert.equal(outcome.saveType, 'string');
    });

    await suite.step('an inline script injected into the page is blocked', async () => {
      const outcome = await page.evaluate(async () => {
        const s = document.createElement('script');
        s.textContent = 'window.__injectedRan = true;';
        document.body.append(s);
        await new Promise((r) => setTimeout(r, 200));
        return { ran: window.__injectedRan === true, violations: window.__violations };
      });
      assert.equal(outcome.ran, false);
      assert.ok(outcome.violations.some((v) => v.directive.startsWith('script-src')), JSON.stringify(outcome.violations));
    });

    await suite.step('connect-src: a host outside the policy fails, 127.0.0.1 on any port passes', async () => {
      const apiPort = loopbackApi.address().port;
      const outcome = await page.evaluate(async (apiUrl) => {
        const local = await fetch(apiUrl).then((r) => r.json(), (e) => `failed: ${e}`);
        const outside = await fetch('https://provider.example/v1/chat/completions').then(() => 'reached', (e) => `failed: ${e.name}`);
        await new Promise((r) => setTimeout(r, 100));
        return { local, outside, violations: window.__violations };
      }, `http://127.0.0.1:${apiPort}/v1/models`);
      assert.deepEqual(outcome.local, { models: [] });
      assert.match(outcome.outside, /^failed/);
      assert.ok(
        outcome.violations.some((v) => v.directive === 'connect-src' && v.blocked.startsWith('https://provider.example')),
        JSON.stringify(outcome.violations),
      );
    });

    await suite.step('the trace viewer runs its own inline script without violations', async () => {
      const trace = await browser.newPage();
      await trace.addInitScript(() => {
        window.__violations = [];
        document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(e.violatedDirective));
      });
      await trace.goto(`${server.origin}/debug/trace.html`, { waitUntil: 'load' });
      assert.deepEqual(await trace.evaluate(() => window.__violations), []);
      await trace.close();
    });
  } finally {
    await browser.close();
    loopbackApi.close();
  }

  await suite.step('SIGTERM ends the server with status 0', async () => {
    const exited = once(server.process, 'exit');
    server.process.kill('SIGTERM');
    const [code, signal] = await exited;
    assert.deepEqual([code, signal], [0, null]);
  });

  await suite.step('port choice: the default port falls back when taken, an explicit taken port fails', async () => {
    const blocker = http.createServer();
    blocker.listen(8765, '127.0.0.1');
    await Promise.race([once(blocker, 'listening'), once(blocker, 'error')]); // taken already is as good
    try {
      const fallback = spawn(cliPath(), ['serve'], { stdio: ['ignore', 'pipe', 'pipe'] });
      let text = '';
      fallback.stdout.on('data', (c) => (text += c));
      const deadline = Date.now() + 20000;
      while (!/127\.0\.0\.1:\d+/.test(text) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
      const chosen = Number(/127\.0\.0\.1:(\d+)/.exec(text)?.[1]);
      assert.ok(chosen > 0 && chosen !== 8765, text);
      const fallbackExit = once(fallback, 'exit');
      fallback.kill('SIGINT');
      assert.equal((await fallbackExit)[0], 0, 'SIGINT ends it with status 0');

      const explicit = spawn(cliPath(), ['serve', '--port', '8765'], { stdio: ['ignore', 'pipe', 'pipe'] });
      let err = '';
      explicit.stderr.on('data', (c) => (err += c));
      const [code] = await once(explicit, 'exit');
      assert.equal(code, 1);
      assert.match(err, /^varnel-cli serve: fatal: cannot listen on 127\.0\.0\.1:8765\n$/);
    } finally {
      blocker.close();
    }
  });
} finally {
  await server.stop();
  rmSync(work, { recursive: true, force: true });
}
suite.finish();
