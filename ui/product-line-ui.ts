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
