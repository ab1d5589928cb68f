// Where the built pieces are: the build tree of CMake (VARNEL_BUILD_DIR) or the wasm build tree.
import { existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');

const buildDirs = [process.env.VARNEL_BUILD_DIR, join(repoRoot, 'build'), join(repoRoot, 'build-wasm')].filter(Boolean);

function firstExisting(candidates) {
  return candidates.find((path) => path && existsSync(path)) ?? null;
}

/** The engine's .wasm file, or null when it was not built. */
export function wasmFile() {
  return firstExisting([process.env.VARNEL_WASM_FILE, ...buildDirs.map((dir) => join(dir, 'parser/wasm/varnel-engine.wasm'))]);
}

/** The native command-line tool, or null when it was not built. */
export function nativeCli() {
  return firstExisting([process.env.VARNEL_CLI, ...buildDirs.map((dir) => join(dir, 'cli/varnel-cli'))]);
}

/** The built pages (index.html and assets/), or null. */
export function pagesDir() {
  return firstExisting([process.env.VARNEL_PAGES_DIR, ...buildDirs.map((dir) => join(dir, 'pages'))].filter((dir) => dir && existsSync(join(dir, 'index.html'))));
}

export const chromiumPath = process.env.VARNEL_CHROMIUM ?? '/usr/bin/chromium';
