// The window's boxes as modal dialogs: a caption, an icon, the text and a
// row of buttons, and for a file name an entry field.

const icons = {information: '\u2139\uFE0F', warning: '\u26A0\uFE0F', error: '\u26D4', question: '\u2753'};

// Shows the dialog and resolves with the number of the button pressed
// (Escape: the last one), or with an entry field (`input` its first
// text): the text when the first button was pressed, else null.
export function dialog(kind, caption, text, buttons, input) {
  return new Promise(resolve => {
    const d = document.createElement('dialog');
    d.className = 'box ' + kind;
    d.setAttribute('role', 'alertdialog');
    d.setAttribute('aria-modal', 'true');
    const id = 'box-' + Math.random().toString(36).slice(2);
    const h = document.createElement('h2');
    h.id = id + '-caption';
    h.textContent = caption;
    const body = document.createElement('div');
    body.className = 'body';
    const icon = document.createElement('span');
    icon.className = 'icon';
    icon.setAttribute('aria-hidden', 'true');
    icon.textContent = icons[kind] || '';
    const p = document.createElement('p');
    p.id = id + '-text';
    // The boxes' lines are parted by carriage returns.
    p.textContent = text.replace(/\r\n?/g, '\n');
    const column = document.createElement('div');
    column.append(p);
    let field = null;
    if (input !== undefined) {
      field = document.createElement('input');
      field.type = 'text';
      field.value = input;
      field.setAttribute('aria-label', 'File name');
      column.append(field);
    }
    body.append(icon, column);
    d.setAttribute('aria-labelledby', h.id);
    d.setAttribute('aria-describedby', p.id);
    const row = document.createElement('div');
    row.className = 'buttons';
    let answer = -1;
    // "&Yes": Y is the button's access key, underlined; pressed alone or
    // with Alt it presses the button.
    const access = new Map();
    buttons.forEach((label, i) => {
      const b = document.createElement('button');
      b.type = 'button';
      const at = label.indexOf('&');
      if (at < 0) {
        b.textContent = label;
      } else {
        const u = document.createElement('u');
        u.textContent = label[at + 1];
        b.append(label.slice(0, at), u, label.slice(at + 2));
        access.set(label[at + 1].toLowerCase(), b);
      }
      b.addEventListener('click', () => { answer = i; d.close(); });
      row.append(b);
    });
    d.addEventListener('keydown', e => {
      if (e.ctrlKey || e.metaKey || e.target === field) return;
      const b = access.get(e.key.toLowerCase());
      if (b) { e.preventDefault(); e.stopPropagation(); b.click(); }
    });
    d.append(h, body, row);
    // Escape is the last button where there are several (Cancel, No), and
    // OK where it is the only one; Enter in the entry field the first.
    d.addEventListener('cancel', () => { answer = buttons.length - 1; });
    if (field) {
      field.addEventListener('keydown', e => {
        if (e.key !== 'Enter') return;
        e.preventDefault();
        answer = 0;
        d.close();
      });
    }
    d.addEventListener('close', () => {
      const value = field ? field.value : undefined;
      d.remove();
      resolve(field ? (answer === 0 ? value : null) : answer);
    });
    document.body.append(d);
    d.showModal();
    if (field) { field.focus(); field.select(); } else row.firstChild.focus();
  });
}

export function dialogOpen() {
  return document.querySelector('dialog[open]') !== null;
}
