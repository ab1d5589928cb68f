import { defineConfig } from 'vite';
import { resolve } from 'node:path';
import { existsSync } from 'node:fs';

// Asset names are part of the contract with the host's resource table:
// base name, hyphen, eight-character content hash.
function chunkName(id: string): string | undefined {
  const path = id.replace(/\\/g, '/');
  if (path.includes('/engine/')) return 'engine';
  if (path.includes('/ui/')) return 'product-line-ui';
  return undefined;
}

// The engine's WebAssembly module (built by CMake) becomes the asset varnel-engine-<hash>.wasm.
const engineWasm = process.env.VARNEL_WASM_FILE;
const engineWasmUrl =
  engineWasm && existsSync(engineWasm)
    ? `${engineWasm}?url`
    : resolve(import.meta.dirname, 'parser/worker/engine-wasm-missing.ts');

export default defineConfig({
  root: import.meta.dirname,
  publicDir: 'content/public',
  resolve: { alias: { '@varnel/engine-wasm-url': engineWasmUrl } },
  base: './',
  build: {
    outDir: process.env.VARNEL_PAGES_OUT ?? 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rollupOptions: {
      input: {
        main: resolve(import.meta.dirname, 'index.html'),
        settings: resolve(import.meta.dirname, 'settings.html'),
      },
      output: {
        entryFileNames: 'assets/[name]-[hash].js',
        chunkFileNames: 'assets/[name]-[hash].js',
        assetFileNames: 'assets/[name]-[hash][extname]',
        manualChunks: chunkName,
        hashCharacters: 'base36',
      },
    },
  },
  worker: {
    format: 'es',
    rollupOptions: {
      output: {
        entryFileNames: 'assets/[name]-[hash].js',
        chunkFileNames: 'assets/[name]-[hash].js',
        assetFileNames: 'assets/[name]-[hash][extname]',
        hashCharacters: 'base36',
      },
    },
  },
  server: { port: 5173, strictPort: true },
});
