#!/usr/bin/env node
// Times the dashboard redraw (renderStatistics + renderDashboard, charts included) and the
// lock-incident builder inside Chromium, on synthetic events. Not a test: prints medians.
//   node bench/pages/run-dashboard-bench.mjs [--events 500000] [--lock-events 50000] [--runs 7]
//                                            [--lock-share 0.09] [--phases]
//                                            [--screenshot out.png --shot-events 20000]
//                                            [--profile out.cpuprofile [--top 30]] [--apply 47521]
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { chromium } from 'playwright-core';
import { serveStatic } from './serve-static.mjs';

const root = resolve(import.meta.dirname, '../..');
const args = process.argv.slice(2);
const opt = (name, fallback) => {
  const i = args.indexOf(`--${name}`);
  return i >= 0 ? args[i + 1] : fallback;
};
const events = Number(opt('events', 500000));
const lockEvents = Number(opt('lock-events', 50000));
const runs = Number(opt('runs', 7));
const lockShare = Number(opt('lock-share', 0.09));
const screenshot = opt('screenshot', '');
const outDir = resolve(opt('out', join(root, 'build-dash/bench')));

if (!args.includes('--no-build')) {
  execFileSync('npx', ['vite', 'build', '--config', 'bench/pages/vite.config.ts', '--logLevel', 'warn'], {
    cwd: root,
    stdio: 'inherit',
    env: { ...process.env, VARNEL_BENCH_OUT: outDir, ...(opt('profile', '') ? { VARNEL_BENCH_MINIFY: '0' } : {}) },
  });
}

const server = await serveStatic(outDir);
const profile = mkdtempSync(join(tmpdir(), 'varnel-bench-chromium-'));
const browser = await chromium.launchPersistentContext(profile, {
  executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
  headless: true,
  viewport: { width: Number(opt('width', 1600)), height: Number(opt('height', 1000)) },
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
try {
  const page = await browser.newPage();
  page.on('pageerror', (e) => console.error('page error:', e.message));
  await page.goto(`${server.url}/bench/pages/dashboard-bench.html`);
  await page.waitForSelector('body[data-bench-ready="1"]');
  // The folder dialog of an empty page opens shortly after start-up; close it.
  await page.waitForSelector('.folder-modal', { timeout: 5000 }).catch(() => {});
  await page.keyboard.press('Escape');

  if (screenshot) {
    const shotEvents = Number(opt('shot-events', 20000));
    const spanHours = Number(opt('span-hours', 10));
    await page.evaluate(([n, h]) => window.varnelBench.showSynthetic(n, { spanHours: h }), [shotEvents, spanHours]);
    await page.waitForTimeout(800);
    const element = opt('element', '');
    if (element) await page.locator(element).screenshot({ path: screenshot });
    else await page.screenshot({ path: screenshot, fullPage: args.includes('--full') });
    console.log(`screenshot: ${screenshot}`);
  } else if (opt('profile', '')) {
    // A CPU profile of redraws (after one warm-up), summarised by self time per function.
    const session = await page.context().newCDPSession(page);
    const apply = Number(opt('apply', '0'));
    if (!apply) await page.evaluate(([n, share]) => window.varnelBench.timeRedraw(n, 1, { lockShare: share }), [events, lockShare]);
    await session.send('Profiler.enable');
    await session.send('Profiler.setSamplingInterval', { interval: 200 });
    await session.send('Profiler.start');
    if (apply) await page.evaluate(([n, r]) => window.varnelBench.timeApply(n, r), [apply, runs]);
    else await page.evaluate(([n, r, share]) => window.varnelBench.timeRedraw(n, r, { lockShare: share, reuse: true }), [events, runs, lockShare]);
    const { profile } = await session.send('Profiler.stop');
    writeFileSync(opt('profile', ''), JSON.stringify(profile));
    const self = new Map();
    const byId = new Map(profile.nodes.map((n) => [n.id, n]));
    const dt = profile.timeDeltas;
    for (let i = 0; i < profile.samples.length; i++) {
      const n = byId.get(profile.samples[i]);
      const f = n.callFrame;
      const key = `${f.functionName || '(anonymous)'} ${f.url.split('/').pop()}:${f.lineNumber + 1}`;
      self.set(key, (self.get(key) ?? 0) + (dt[i] ?? 0) / 1000);
    }
    const top = [...self.entries()].sort((a, b) => b[1] - a[1]).slice(0, Number(opt('top', 30)));
    for (const [key, ms] of top) console.log(`${ms.toFixed(1).padStart(9)} ms  ${key}`);
  } else if (opt('apply', '')) {
    const apply = await page.evaluate(([n, r]) => window.varnelBench.timeApply(n, r), [Number(opt('apply', '')), runs]);
    console.log(`"Применить", ${apply.count} events: first ${apply.first.toFixed(1)} ms, again median ${apply.repeatMedian.toFixed(1)} ms (runs ${apply.times.map((t) => t.toFixed(1)).join(', ')}); reference median ${apply.referenceMedian.toFixed(1)} ms`);
  } else if (args.includes('--phases')) {
    for (let i = 0; i < 3; i++) console.log(await page.evaluate(([n, share]) => window.varnelBench.dashboardPhases(n, share), [events, lockShare]));
  } else {
    const lock = await page.evaluate(([n, r]) => window.varnelBench.timeLockIncidents(n, r), [lockEvents, runs]);
    console.log(`getLockIncidents, ${lock.count} lock events → ${lock.incidents} incidents: median ${lock.median.toFixed(1)} ms, min ${Math.min(...lock.times).toFixed(1)} ms (runs ${lock.times.map((t) => t.toFixed(1)).join(', ')}); reference median ${lock.referenceMedian.toFixed(1)} ms, ratio ${(lock.median / lock.referenceMedian).toFixed(2)}`);
    const redraw = await page.evaluate(([n, r, share]) => window.varnelBench.timeRedraw(n, r, { lockShare: share }), [events, runs, lockShare]);
    console.log(`renderStatistics + renderDashboard, ${redraw.count} events (lock share ${lockShare}): median ${redraw.median.toFixed(1)} ms, min ${Math.min(...redraw.times).toFixed(1)} ms (statistics ${redraw.statisticsMedian.toFixed(1)}, dashboard ${redraw.dashboardMedian.toFixed(1)}; runs ${redraw.times.map((t) => t.toFixed(1)).join(', ')}); reference median ${redraw.referenceMedian.toFixed(1)} ms, ratio ${(redraw.median / redraw.referenceMedian).toFixed(2)}; time chart points ${redraw.timeChartPoints}`);
  }
} finally {
  await browser.close();
  await server.close();
  rmSync(profile, { recursive: true, force: true });
}
