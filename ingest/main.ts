import { setStatus } from '../ui/product-line-ui';
import { isInsideHost } from '../engine';

const status = document.getElementById('fileStatus');
if (status) setStatus(status, isInsideHost() ? 'Хост подключён.' : 'Выберите папку с файлами.', 'info');
