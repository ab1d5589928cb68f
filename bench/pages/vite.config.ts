// Build of the dashboard benchmark page: the main page's markup and modules with a driver
// that loads synthetic events into the store and times the redraws.
import { defineConfig, type UserConfig } from 'vite';
import { resolve } from 'node:path';
import base from '../../vite.config';

const root = resolve(import.meta.dirname, '../..');
const baseConfig = base as UserConfig;

export default defineConfig({
  ...baseConfig,
  root,
  publicDir: false,
  build: {
    ...baseConfig.build,
    outDir: process.env.VARNEL_BENCH_OUT ?? resolve(root, 'build-dash/bench'),
    emptyOutDir: true,
    // Readable function names in CPU profiles (--profile) when VARNEL_BENCH_MINIFY=0.
    minify: process.env.VARNEL_BENCH_MINIFY === '0' ? false : baseConfig.build?.minify,
    rollupOptions: {
      ...baseConfig.build?.rollupOptions,
      input: { 'dashboard-bench': resolve(import.meta.dirname, 'dashboard-bench.html') },
    },
  },
});
