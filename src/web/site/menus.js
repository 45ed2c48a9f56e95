// The main menu from the menu table: a bar of titles, each with its menu of
// items, the items' keys beside their captions; chosen by the mouse, by
// Alt and an access key, or by an item's key.
import {ariaShortcut} from './keys.js';
import {dialogOpen} from './dialogs.js';

// `text` written into `el` with the letter after "&" underlined; returns
// that letter (the access key) in lower case, or ''.
function withAccessKey(el, text) {
  const at = text.indexOf('&');
  if (at < 0) { el.textContent = text; return ''; }
  el.append(text.slice(0, at));
  const u = document.createElement('u');
  u.textContent = text[at + 1];
  el.append(u, text.slice(at + 2));
  return text[at + 1].toLowerCase();
}

export class MenuBar {
  // `bar` the menu bar's element; `choose(name)` runs an item; `keyOf(name)`
  // the item's key in the binding table, or ''.
  constructor(bar, choose, keyOf) {
    this.bar = bar;
    this.choose = choose;
    this.keyOf = keyOf;
    this.current = null; // the menu that items are added to
    this.openTitle = null;
  }

  // One row of the menu table; returns the item's element (null for a
  // title or a separator).
  add({name, caption, submenu, checkable}) {
    if (submenu) {
      const title = document.createElement('div');
      title.className = 'menu-title';
      title.id = name;
      title.setAttribute('role', 'menuitem');
      title.setAttribute('aria-haspopup', 'true');
      title.dataset.key = withAccessKey(title, caption);
      const menu = document.createElement('div');
      menu.className = 'menu';
      menu.setAttribute('role', 'menu');
      menu.hidden = true;
      title.append(menu);
      title.addEventListener('mousedown', e => {
        e.preventDefault();
        if (e.target.closest('.menu')) return;
        this.open(menu.hidden ? title : null);
      });
      this.bar.append(title);
      this.current = menu;
      return null;
    }
    if (!caption) {
      const line = document.createElement('div');
      line.className = 'menu-separator';
      line.id = name;
      line.setAttribute('role', 'separator');
      this.current.append(line);
      return null;
    }
    const item = document.createElement('div');
    item.className = 'menu-item';
    item.id = name;
    item.setAttribute('role', checkable ? 'menuitemcheckbox' : 'menuitem');
    if (checkable) item.setAttribute('aria-checked', 'false');
    const text = document.createElement('span');
    item.dataset.key = withAccessKey(text, caption);
    item.append(text);
    // The item's key beside its caption, as a desktop menu writes it.
    const key = this.keyOf(name);
    if (key) {
      const shortcut = document.createElement('span');
      shortcut.className = 'menu-shortcut';
      shortcut.setAttribute('aria-hidden', 'true');
      shortcut.textContent = key;
      item.append(shortcut);
      item.setAttribute('aria-keyshortcuts', ariaShortcut(key));
    }
    item.addEventListener('mousedown', e => e.preventDefault());
    item.addEventListener('click', e => {
      e.stopPropagation();
      if (item.getAttribute('aria-disabled') === 'true') return;
      this.open(null);
      this.choose(name);
    });
    this.current.append(item);
    return item;
  }

  // Opens the menu of `title`, closing any other; null closes them all.
  open(title) {
    for (const t of this.bar.children) {
      const open = t === title;
      t.classList.toggle('open', open);
      t.querySelector('.menu').hidden = !open;
    }
    this.openTitle = title;
  }

  // Alt and an access key opens that menu; in an open menu a key chooses
  // the item; Escape closes it. True when the key was the menu's.
  keys(e) {
    if (dialogOpen()) return false;
    const key = e.key.toLowerCase();
    if (e.altKey && !e.ctrlKey) {
      const title = [...this.bar.children].find(t => t.dataset.key === key);
      if (title) { e.preventDefault(); this.open(title); return true; }
    }
    if (this.openTitle) {
      if (e.key === 'Escape') { e.preventDefault(); this.open(null); return true; }
      const item = [...this.openTitle.querySelectorAll('.menu-item')].find(i => i.dataset.key === key);
      if (item) { e.preventDefault(); item.click(); return true; }
    }
    return false;
  }
}
