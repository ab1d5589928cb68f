// Entry of index.html. Features built later plug in here by importing their module and
// registering their hooks (see engine/hooks.ts).
import * as engine from '../engine';
import type { ParseLogFilesFn } from './parse-run';
import { startMainPage } from './main-page';
import '../explore/dashboard';

function engineParseLogFiles(): ParseLogFilesFn {
  const parse = (engine as unknown as { parseLogFiles?: ParseLogFilesFn }).parseLogFiles;
  if (!parse) return () => Promise.reject(new Error('модуль разбора не подключён'));
  return parse;
}

function start(): void {
  startMainPage({ parseLogFiles: engineParseLogFiles() }).catch((error) => {
    console.error('Запуск страницы:', error);
  });
}

if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start, { once: true });
else start();
