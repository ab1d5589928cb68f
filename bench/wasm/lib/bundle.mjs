// Builds the TypeScript of the engine's page and worker side into plain modules for node and for
// test pages, with the same engine module alias as the pages' build.
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { build } from 'vite';
import { repoRoot, wasmFile } from './paths.mjs';

function alias() {
  const file = wasmFile();
  if (!file) throw new Error('varnel-engine.wasm is not built (set VARNEL_WASM_FILE or VARNEL_BUILD_DIR)');
  return { '@varnel/engine-wasm-url': `${file}?url` };
}

/** engine-instance.ts and protocol.ts as ES modules for node; answers their exports together. */
export async function loadEngineForNode() {
  const outDir = mkdtempSync(join(tmpdir(), 'varnel-engine-node-'));
  await build({
    configFile: false,
    logLevel: 'silent',
    root: repoRoot,
    resolve: { alias: alias() },
    build: {
      outDir,
      emptyOutDir: true,
      minify: false,
      lib: {
        entry: {
          'engine-instance': join(repoRoot, 'parser/worker/engine-instance.ts'),
          protocol: join(repoRoot, 'parser/worker/protocol.ts'),
        },
        formats: ['es'],
        fileName: (_format, name) => `${name}.js`,
      },
    },
  });
  return { ...(await import(join(outDir, 'engine-instance.js'))), ...(await import(join(outDir, 'protocol.js'))) };
}

/**
 * A test page (index.html) whose script puts parseLogFiles on window.varnel, built with its worker
 * and the engine module; answers the output folder.
 */
export async function buildParseRunPage() {
  const root = mkdtempSync(join(tmpdir(), 'varnel-parse-run-page-'));
  writeFileSync(join(root, 'index.html'), '<!doctype html><meta charset="utf-8"><title>parse run</title><script type="module" src="./main.ts"></script>\n');
  writeFileSync(
    join(root, 'main.ts'),
    `import { parseLogFiles } from ${JSON.stringify(join(repoRoot, 'engine/parse-run.ts'))};\n` +
      `(window as unknown as { varnel: unknown }).varnel = { parseLogFiles };\n`,
  );
  const outDir = join(root, 'dist');
  await build({
    configFile: false,
    logLevel: 'silent',
    root,
    base: './',
    resolve: { alias: alias() },
    build: { outDir, emptyOutDir: true, assetsInlineLimit: 0, modulePreload: { polyfill: false } },
    worker: { format: 'es' },
  });
  return outDir;
}
