// Smoke test of the desktop shell under Xvfb: the real window with the built-in pages, the
// policy, the command bridge, the save dialog, storage across two runs, and the exit status.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { bridgeModuleSource, launchShell, startXvfb } from './shell-driver.mjs';

const executable = process.env.VARNEL_DESKTOP ?? join(process.env.VARNEL_BUILD_DIR ?? 'build', 'host/gtk/varnel');
assert.ok(existsSync(executable), `no desktop shell at ${executable}`);

const work = mkdtempSync(join(tmpdir(), 'varnel-desktop-'));
const env = { HOME: join(work, 'home'), XDG_DATA_HOME: join(work, 'data') };
const journal = join(work, 'journal');
mkdirSync(join(journal, 'rphost_1'), { recursive: true });
writeFileSync(join(journal, 'a.log'), 'x');
writeFileSync(join(journal, 'rphost_1', '24010112.log'), 'yy');
writeFileSync(join(journal, 'notes.txt'), 'z');
const configDir = join(work, 'config');
mkdirSync(configDir);

// Makes the page-side bridge available to the test code as globalThis.__bridge.
const withBridge = (body) => `globalThis.__bridge ??= (function () { ${bridgeModuleSource()} })();\nconst { invoke, isInsideHost } = globalThis.__bridge;\n${body}`;

const failures = [];
async function check(name, fn) {
  try {
    await fn();
    console.log(`ok - ${name}`);
  } catch (error) {
    failures.push(name);
    console.log(`not ok - ${name}\n${error.stack ?? error}`);
  }
}

function xdotool(display, ...args) {
  return execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: display }, encoding: 'utf8', timeout: 20000 }).trim();
}

// Waits until a window with this exact name exists; returns its id.
async function waitForWindow(display, name, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    const found = spawnSync('xdotool', ['search', '--name', `^${name}$`], { env: { ...process.env, DISPLAY: display }, encoding: 'utf8' });
    const id = found.stdout.trim().split('\n').filter(Boolean).pop();
    if (id) return id;
    await new Promise((r) => setTimeout(r, 200));
  }
  throw new Error(`no window named ${name}`);
}

// The save dialog: the newest visible top-level window other than the main one, once it has
// had a moment to draw.
async function waitForDialog(display, mainWindow, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    const found = spawnSync('xdotool', ['search', '--onlyvisible', '--name', '.*'], { env: { ...process.env, DISPLAY: display }, encoding: 'utf8' });
    const dialog = found.stdout.split('\n').filter((id) => id && id !== mainWindow).pop();
    if (dialog) {
      await new Promise((r) => setTimeout(r, 800));
      return dialog;
    }
    await new Promise((r) => setTimeout(r, 200));
  }
  throw new Error('no dialog window appeared');
}

const xvfb = await startXvfb();
const shells = [];
try {
  await check('without a display the shell prints one fatal line and fails', async () => {
    const { DISPLAY: _d, WAYLAND_DISPLAY: _w, ...rest } = process.env;
    const run = spawnSync(executable, [], { env: { ...rest, ...env }, encoding: 'utf8', timeout: 30000 });
    assert.notEqual(run.status, 0);
    const lines = run.stderr.split('\n').filter(Boolean);
    assert.equal(lines.length, 1, run.stderr);
    assert.match(lines[0], /^varnel: fatal: /);
  });

  const first = launchShell(executable, { env, display: xvfb.display });
  shells.push(first);
  const load = await first.nextLoad();

  await check('the window opens on the built-in index page', async () => {
    assert.equal(load.uri, 'app://localhost/index.html');
    const state = await first.eval('return { title: document.title, ready: document.readyState, body: document.body.innerText.length };');
    assert.equal(state.ready, 'complete');
    assert.ok(state.body > 0, 'the page shows text');
    const shot = join(work, 'window.png');
    const main = await waitForWindow(xvfb.display, 'Варнель');
    const geometry = Object.fromEntries(
      xdotool(xvfb.display, 'getwindowgeometry', '--shell', main)
        .split('\n')
        .map((line) => line.split('=')),
    );
    assert.equal(`${geometry.WIDTH}x${geometry.HEIGHT}`, '1400x900', 'the window named Варнель is 1400 × 900');
    // The web view draws outside what a single-window grab sees; grab the screen and crop.
    const screen = join(work, 'screen.png');
    // The first paint may follow the load event by a few frames.
    let colours = 0;
    for (let attempt = 0; attempt < 20 && colours <= 2; attempt++) {
      await first.eval('await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return null;');
      execFileSync('import', ['-window', 'root', screen], { env: { ...process.env, DISPLAY: xvfb.display }, timeout: 20000 });
      execFileSync('convert', [screen, '-crop', `${geometry.WIDTH}x${geometry.HEIGHT}+${geometry.X}+${geometry.Y}`, '+repage', shot]);
      colours = Number(execFileSync('identify', ['-format', '%k', shot], { encoding: 'utf8' }));
      if (colours <= 2) await new Promise((r) => setTimeout(r, 500));
    }
    assert.ok(colours > 2, `the window is not blank (${colours} colours)`);
    console.log(`# screenshot: ${shot}`);
  });

  await check('responses carry their own type and policy', async () => {
    const answers = await first.eval(`
      const scripts = [...document.querySelectorAll('script[src]')].map((s) => s.src);
      const out = [];
      for (const url of ['/debug/trace', '/settings.html?tab=ai', scripts[0]]) {
        const r = await fetch(url);
        out.push({ url, type: r.headers.get('content-type'), csp: r.headers.get('content-security-policy'), head: (await r.text()).slice(0, 15) });
      }
      return out;`);
    const [trace, settings, script] = answers;
    assert.match(trace.type, /^text\/html/);
    assert.match(trace.head, /<!doctype html>/i);
    assert.match(settings.type, /^text\/html/);
    assert.match(script.type, /^text\/javascript/);
    for (const a of answers) assert.match(a.csp ?? '', /^default-src 'self'; connect-src 'self' /, a.url);
    assert.notEqual(trace.csp, settings.csp, 'trace.html adds the hash of its inline script');
  });

  await check('the parse worker starts as a module worker under the app origin and answers', async () => {
    const reply = await first.eval(`
      const urls = [...document.querySelectorAll('script[src], link[rel=modulepreload]')].map((e) => e.src || e.href);
      let workerUrl;
      for (const url of urls) {
        const name = /parse-log-worker-[0-9a-z]{8}\\.js/.exec(await (await fetch(url)).text());
        if (name) { workerUrl = new URL('assets/' + name[0], location.href).href; break; }
      }
      if (!workerUrl) return { error: 'no worker asset named by the page scripts' };
      const worker = new Worker(workerUrl, { type: 'module' });
      const text = '00:01.000001-1,EXCP,0,process=rphost,Descr=проверка\\n';
      const buffer = new TextEncoder().encode(text).buffer;
      try {
        return await new Promise((resolve, reject) => {
          worker.onmessage = (e) => { if (e.data?.type !== 'progress') resolve({ type: e.data?.type, events: e.data?.events?.length, message: e.data?.message }); };
          worker.onerror = (e) => reject(e.message || 'worker error');
          worker.postMessage({ type: 'parse-buffer', jobId: 1, buffer, name: '24010112.log', lastModified: 0, webkitRelativePath: '' }, [buffer]);
          setTimeout(() => reject('no answer from the worker'), 20000);
        });
      } finally {
        worker.terminate();
      }`);
    assert.equal(reply.type, 'done', JSON.stringify(reply));
    assert.equal(reply.events, 1);
  });

  await check('an inline script injected into the page is blocked by the policy', async () => {
    const outcome = await first.eval(`
      const violations = [];
      document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
      const s = document.createElement('script');
      s.textContent = 'window.__injectedRan = true;';
      document.body.append(s);
      await new Promise((r) => setTimeout(r, 200));
      return { ran: window.__injectedRan === true, violations };`);
    assert.equal(outcome.ran, false);
    assert.ok(outcome.violations.some((d) => d.startsWith('script-src')), JSON.stringify(outcome.violations));
  });

  await check('invoke round-trips a command and rejects with a text', async () => {
    const outcome = await first.eval(
      withBridge(`
      const listed = await invoke('list_log_files', { dir: ${JSON.stringify(journal)} });
      const missing = await invoke('list_log_files', { dir: ${JSON.stringify(join(work, 'missing'))} }).then(() => null, (e) => e);
      const unknown = await invoke('no_such_command', {}).then(() => null, (e) => e);
      return { inside: isInsideHost(), offered: globalThis.__bridge.isCommandOffered('save_logcfg_file'), listed, missing, missingType: typeof missing, unknownType: typeof unknown };`),
    );
    assert.equal(outcome.inside, true);
    assert.equal(outcome.offered, true, 'the desktop shell offers the save dialog');
    assert.deepEqual(
      outcome.listed.map((e) => [e.relative_path, e.size]),
      [
        ['a.log', 1],
        ['rphost_1/24010112.log', 2],
      ],
    );
    assert.equal(outcome.missingType, 'string');
    assert.equal(outcome.missing, `Каталог не найден: ${join(work, 'missing')}`);
    assert.equal(outcome.unknownType, 'string');
  });

  await check('a navigation to another origin is refused; pages of our own open with their query', async () => {
    await first.eval(`location.href = 'https://example.invalid/'; return null;`);
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(await first.eval('return location.href;'), 'app://localhost/index.html');

    await first.eval(`location.href = 'settings.html?tab=ai'; return null;`);
    const settings = await first.nextLoad();
    assert.equal(settings.uri, 'app://localhost/settings.html?tab=ai');
    assert.equal(await first.eval('return location.search;'), '?tab=ai');
    await first.eval(`location.href = 'index.html'; return null;`);
    assert.equal((await first.nextLoad()).uri, 'app://localhost/index.html');
  });

  await check('save_logcfg_file: the system dialog, cancelled and accepted', async () => {
    const xml = '<?xml version="1.0" encoding="UTF-8"?>\r\n<config>Проверка</config>\n';
    const save = (defaultDir) =>
      first.eval(withBridge(`return await invoke('save_logcfg_file', { xml: ${JSON.stringify(xml)}, defaultDir: ${JSON.stringify(defaultDir)} });`), 60000);

    const main = await waitForWindow(xvfb.display, 'Варнель');
    const cancelled = save(`  ${configDir}\n`);
    const dialog = await waitForDialog(xvfb.display, main);
    execFileSync('import', ['-window', 'root', join(work, 'dialog.png')], { env: { ...process.env, DISPLAY: xvfb.display }, timeout: 20000 });
    console.log(`# dialog screenshot: ${join(work, 'dialog.png')}`);
    xdotool(xvfb.display, 'windowfocus', '--sync', dialog);
    xdotool(xvfb.display, 'key', '--clearmodifiers', 'Escape');
    assert.deepEqual(await cancelled, { ok: false, path: null, error: null, cancelled: true });
    assert.equal(existsSync(join(configDir, 'logcfg.xml')), false, 'cancel writes nothing');

    // A file that does not exist inside an existing folder: the dialog starts in that folder
    // with the proposed name, and Return saves there.
    const accepted = save(join(configDir, 'not-there.xml'));
    const second = await waitForDialog(xvfb.display, main);
    xdotool(xvfb.display, 'windowfocus', '--sync', second);
    xdotool(xvfb.display, 'key', '--clearmodifiers', 'Return');
    const target = join(configDir, 'logcfg.xml');
    assert.deepEqual(await accepted, { ok: true, path: target, error: null, cancelled: false });
    assert.equal(readFileSync(target, 'utf8'), xml, 'written exactly as given');
  });

  await check('a download goes to the download folder and never replaces a file', async () => {
    const downloads = join(env.HOME, 'Downloads');
    for (const text of ['{"first":1}', '{"second":2}']) {
      await first.eval(`
        const url = URL.createObjectURL(new Blob([${JSON.stringify(text)}], { type: 'application/json' }));
        const a = document.createElement('a');
        a.href = url;
        a.download = 'vl-diagnostic-snapshot-test.json';
        document.body.append(a);
        a.click();
        a.remove();
        return null;`);
      const file = text.includes('first') ? 'vl-diagnostic-snapshot-test.json' : 'vl-diagnostic-snapshot-test (1).json';
      const deadline = Date.now() + 15000;
      while (!(existsSync(join(downloads, file)) && readFileSync(join(downloads, file), 'utf8') === text) && Date.now() < deadline) {
        await new Promise((r) => setTimeout(r, 100));
      }
      assert.equal(readFileSync(join(downloads, file), 'utf8'), text, file);
    }
  });

  await check('local storage and the indexed database are written', async () => {
    const stored = await first.eval(`
      localStorage.setItem('vl.smoke', 'сохранено');
      const db = await new Promise((resolve, reject) => {
        const open = indexedDB.open('vl-smoke', 1);
        open.onupgradeneeded = () => open.result.createObjectStore('items');
        open.onsuccess = () => resolve(open.result);
        open.onerror = () => reject(open.error);
      });
      await new Promise((resolve, reject) => {
        const tx = db.transaction('items', 'readwrite');
        tx.objectStore('items').put({ events: 3 }, 'ws_1');
        tx.oncomplete = resolve;
        tx.onerror = () => reject(tx.error);
      });
      db.close();
      return localStorage.getItem('vl.smoke');`);
    assert.equal(stored, 'сохранено');
  });

  await check('closing the window ends the process with status 0', async () => {
    const { code, signal } = await first.close();
    assert.equal(signal, null);
    assert.equal(code, 0);
  });

  await check('a second run finds local storage and the indexed database again', async () => {
    const second = launchShell(executable, { env, display: xvfb.display });
    shells.push(second);
    await second.nextLoad();
    const found = await second.eval(`
      const db = await new Promise((resolve, reject) => {
        const open = indexedDB.open('vl-smoke', 1);
        open.onsuccess = () => resolve(open.result);
        open.onerror = () => reject(open.error);
      });
      const item = await new Promise((resolve, reject) => {
        const get = db.transaction('items').objectStore('items').get('ws_1');
        get.onsuccess = () => resolve(get.result);
        get.onerror = () => reject(get.error);
      });
      db.close();
      return { local: localStorage.getItem('vl.smoke'), item };`);
    assert.deepEqual(found, { local: 'сохранено', item: { events: 3 } });
    assert.ok(existsSync(join(env.XDG_DATA_HOME, '1c-varnel', 'webview')), 'the profile lives under the data folder');
    assert.equal((await second.close()).code, 0);
  });
} finally {
  for (const shell of shells) shell.kill();
  await xvfb.stop();
}

if (failures.length) {
  console.log(`# failed: ${failures.join('; ')}\n# work folder kept: ${work}`);
  process.exit(1);
}
if (process.env.VARNEL_KEEP_WORK) console.log(`# work folder kept: ${work}`);
else rmSync(work, { recursive: true, force: true });
console.log('# desktop smoke passed');
