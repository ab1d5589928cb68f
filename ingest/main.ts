// Entry of index.html. Features built later plug in here by importing their module and
// registering their hooks (see engine/hooks.ts).
import { parseLogFiles } from '../engine';
import { startMainPage } from './main-page';
// Dashboard, charts and lock incidents register their hooks on import.
import '../explore/dashboard';

function start(): void {
  startMainPage({ parseLogFiles }).catch((error) => {
    console.error('Запуск страницы:', error);
  });
}

if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start, { once: true });
else start();
