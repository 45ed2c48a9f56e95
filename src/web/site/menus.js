// The main menu from the menu table: a bar of titles, each with its menu of
// items, the items' keys beside their captions; chosen by the mouse, by
// Alt and an access key, by an item's key, or as on a desktop by the
// keyboard alone: F10 or Alt to the bar, the arrows along it and through a
// menu, Enter to choose, Escape back.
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
  // the item's key in the binding table ({key: its text, chord}), or null.
  constructor(bar, choose, keyOf) {
    this.bar = bar;
    this.choose = choose;
    this.keyOf = keyOf;
    this.current = null; // the menu that items are added to
    this.openTitle = null;
    this.returnFocus = null; // where the focus goes back to from the bar
    this.altAlone = false; // Alt is down, and no other key since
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
      title.setAttribute('aria-expanded', 'false');
      title.tabIndex = -1;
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
    item.tabIndex = -1;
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
      shortcut.textContent = key.key;
      item.append(shortcut);
      item.setAttribute('aria-keyshortcuts', ariaShortcut(key.chord));
    }
    item.addEventListener('mousedown', e => e.preventDefault());
    item.addEventListener('click', e => {
      e.stopPropagation();
      if (item.getAttribute('aria-disabled') === 'true') return;
      this.leave();
      this.choose(name);
    });
    this.current.append(item);
    return item;
  }

  // Opens the menu of `title`, closing any other; null closes them all.
  open(title) {
    for (const t of this.titles()) {
      const open = t === title;
      t.classList.toggle('open', open);
      t.setAttribute('aria-expanded', String(open));
      t.querySelector('.menu').hidden = !open;
    }
    this.openTitle = title;
  }

  titles() { return [...this.bar.children]; }

  items(title) { return [...title.querySelectorAll('.menu-item')]; }

  // The bar takes the focus (F10, Alt alone); where it was goes back when
  // the bar is left.
  enter() {
    if (!this.bar.contains(document.activeElement)) this.returnFocus = document.activeElement;
    const first = this.titles()[0];
    first.classList.add('active');
    first.focus();
  }

  // Closes any menu and gives the focus back to the window.
  leave() {
    const had = this.bar.contains(document.activeElement);
    this.open(null);
    for (const t of this.titles()) t.classList.remove('active');
    if (had && this.returnFocus && document.contains(this.returnFocus)) this.returnFocus.focus();
    this.returnFocus = null;
  }

  // The title `step` places along from `title`, round the bar.
  along(title, step) {
    const all = this.titles();
    return all[(all.indexOf(title) + step + all.length) % all.length];
  }

  focusTitle(title, opened) {
    for (const t of this.titles()) t.classList.toggle('active', t === title);
    if (opened) {
      this.open(title);
      const first = this.items(title)[0];
      (first || title).focus();
    } else {
      this.open(null);
      title.focus();
    }
  }

  // A key while the focus is on the bar or in a menu; true when it was the
  // menu's.
  navigate(e) {
    const at = document.activeElement;
    if (!this.bar.contains(at)) return false;
    const title = at.closest('.menu-title');
    const inMenu = at.classList.contains('menu-item');
    switch (e.key) {
    case 'ArrowRight': case 'ArrowLeft':
      this.focusTitle(this.along(title, e.key === 'ArrowRight' ? 1 : -1), inMenu || this.openTitle !== null);
      break;
    case 'ArrowDown': case 'ArrowUp':
      if (!inMenu) { this.focusTitle(title, true); break; }
      {
        const items = this.items(title);
        const step = e.key === 'ArrowDown' ? 1 : -1;
        items[(items.indexOf(at) + step + items.length) % items.length].focus();
      }
      break;
    case 'Home': case 'End':
      if (inMenu) { const items = this.items(title); items[e.key === 'Home' ? 0 : items.length - 1].focus(); }
      break;
    case 'Enter': case ' ':
      if (inMenu) at.click();
      else this.focusTitle(title, true);
      break;
    case 'Escape':
      if (inMenu) this.focusTitle(title, false);
      else this.leave();
      break;
    case 'Tab':
      this.leave();
      break;
    default:
      return false;
    }
    e.preventDefault();
    return true;
  }

  // Alt and an access key opens that menu; in an open menu a key chooses
  // the item; Escape closes it; F10 goes to the bar and back. True when the
  // key was the menu's.
  keys(e) {
    if (dialogOpen()) return false;
    this.altAlone = e.key === 'Alt' && !e.ctrlKey && !e.shiftKey && !e.metaKey;
    if (e.key === 'F10' && !e.ctrlKey && !e.altKey && !e.shiftKey && !e.metaKey) {
      e.preventDefault();
      if (this.bar.contains(document.activeElement)) this.leave();
      else this.enter();
      return true;
    }
    const key = e.key.toLowerCase();
    if (e.altKey && !e.ctrlKey) {
      const title = this.titles().find(t => t.dataset.key === key);
      if (title) {
        e.preventDefault();
        if (!this.bar.contains(document.activeElement)) this.returnFocus = document.activeElement;
        this.focusTitle(title, true);
        return true;
      }
    }
    if (this.openTitle) {
      const item = this.items(this.openTitle).find(i => i.dataset.key === key);
      if (item && !e.ctrlKey && !e.metaKey) { e.preventDefault(); item.click(); return true; }
    }
    // A menu opened by the mouse goes on by the keyboard.
    if (this.openTitle && !this.bar.contains(document.activeElement) && (e.key === 'ArrowDown' || e.key === 'ArrowUp')) {
      e.preventDefault();
      this.returnFocus = document.activeElement;
      this.focusTitle(this.openTitle, true);
      return true;
    }
    if (this.navigate(e)) return true;
    if (this.openTitle && e.key === 'Escape') { e.preventDefault(); this.leave(); return true; }
    return false;
  }

  // Alt pressed and let go with no other key between: to the bar, or back.
  keyup(e) {
    if (e.key !== 'Alt' || !this.altAlone || dialogOpen()) return;
    this.altAlone = false;
    e.preventDefault();
    if (this.bar.contains(document.activeElement)) this.leave();
    else this.enter();
  }
}
