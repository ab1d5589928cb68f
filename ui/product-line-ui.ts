import './product-line-ui.css';

export type StatusKind = 'ok' | 'info' | 'err';

// One message at a time: the new span replaces whatever the status line held.
export function setStatus(el: HTMLElement, text: string, kind?: StatusKind): void {
  el.replaceChildren();
  if (!kind) {
    el.textContent = text;
    return;
  }
  const span = document.createElement('span');
  span.className = kind;
  span.textContent = text;
  el.append(span);
}

/** Element with classes and text; text always goes in as text. */
export function el<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  className?: string,
  text?: string,
): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

export interface ModalHandle {
  overlay: HTMLElement;
  dialog: HTMLElement;
  body: HTMLElement;
  close(): void;
}

export interface ModalOptions {
  title: string;
  /** Extra classes of the dialog besides `sql-modal`. */
  dialogClass?: string;
  onClose?: () => void;
}

let modalSeq = 0;

/**
 * A dimmed full-page overlay with one dialog: a title, a close button "×" and a body.
 * Closes on the button, on a click on the overlay outside the dialog and on Escape; closing
 * removes the overlay and its key listener.
 */
export function openModal(options: ModalOptions): ModalHandle {
  const overlay = el('div', 'sql-modal-overlay');
  const dialog = el('div', options.dialogClass ? `sql-modal ${options.dialogClass}` : 'sql-modal');
  const titleId = `vlModalTitle${++modalSeq}`;
  dialog.setAttribute('role', 'dialog');
  dialog.setAttribute('aria-modal', 'true');
  dialog.setAttribute('aria-labelledby', titleId);
  const head = el('div', 'sql-modal-head');
  const title = el('h2', 'sql-modal-title', options.title);
  title.id = titleId;
  const closeBtn = el('button', 'sql-modal-close', '×');
  closeBtn.type = 'button';
  closeBtn.title = 'Закрыть';
  closeBtn.setAttribute('aria-label', 'Закрыть');
  head.append(title, closeBtn);
  const body = el('div', 'sql-modal-body');
  dialog.append(head, body);
  overlay.append(dialog);

  let closed = false;
  const onKey = (event: KeyboardEvent) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      close();
    }
  };
  function close(): void {
    if (closed) return;
    closed = true;
    document.removeEventListener('keydown', onKey);
    overlay.remove();
    options.onClose?.();
  }
  closeBtn.addEventListener('click', close);
  overlay.addEventListener('click', (event) => {
    if (event.target === overlay) close();
  });
  document.addEventListener('keydown', onKey);
  document.body.append(overlay);
  closeBtn.focus();
  return { overlay, dialog, body, close };
}
