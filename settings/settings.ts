import { setStatus } from '../ui/product-line-ui';
import { isInsideHost } from '../engine';

const heading = document.querySelector('h1');
if (heading) setStatus(heading, isInsideHost() ? 'Настройки' : 'Настройки (вне хоста)');
