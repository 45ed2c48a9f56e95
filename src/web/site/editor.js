// The page side of the web edition: makes and draws the elements that the
// program (korvan-editor.wasm) lays out from its layout table, passes the
// user's events to it, one at a time, and shows its boxes and file dialogs.
// What a handler does lives in the program; this file only renders.
'use strict';

const Kind = {Edit: 0, Button: 1, CheckBox: 2, ComboBox: 3, Memo: 4, Panel: 5, Label: 6, Image: 7,
  SpinButton: 8, MdiClient: 9};
const Look = {WindowFont: 0, LabelField: 1, HexField: 2, NumberField: 3, Heading: 4, PortList: 5,
  HelpText: 6, Ruler: 7, LogoPanel: 8, RaisedPanel: 9, PicturePanel: 10, HexPanel: 11, MdiClient: 12,
  Picture: 13};
const Focus = {None: 0, Click: 1, Tab: 2};
const Picture = {None: 0, TextView: 1, HexView: 2, ProductLogo: 3, MakerBanner: 4};

const KorvanPage = {
  looks: null,
  panel: null,
  elements: new Map(),
  tabOrder: [],
  chain: Promise.resolve(),
  boxes: [],
  boxShowing: false,
  pendingSave: null,
  gatherTimer: 0,
  previewDirty: true,
  undrawn: [], // pictures made but not drawn yet
  // From the binding table: which fields feed the preview, take only
  // Windows-1252, or lie under the hex panel, step lines on Page Down and
  // Page Up; the window's keys; the spin button's timings.
  bindings: new Map(),
  keys: [], // {name, chord, menu}: chord as parseKey gives it
  spin: {first: 400, interval: 100},

  byId(name) { return document.getElementById(name); },

  rgb(c) { return `rgb(${c[0]},${c[1]},${c[2]})`; },

  // Every call into the program goes through here, in order: a handler that
  // waits for a file dialog holds the calls after it until it is done.
  run(call) {
    this.chain = this.chain.then(call).then(() => this.afterCall()).catch(error => {
      console.error(error);
    });
    return this.chain;
  },

  call(name, types, args) {
    return Module.ccall(name, 'number', types, args, {async: true});
  },

  fire(name, kind) {
    return this.run(() => this.call('korvan_event', ['string', 'string'], [name, kind]));
  },

  async afterCall() {
    await this.deliverSaves();
    if (this.previewDirty) this.drawPreview();
  },

  // The window from the form's tables (layout.js, written when the site was
  // built): made while the program loads, hidden until FormCreate is done.
  layout({looks, panel, controls, menu, bindings, spin, tabOrder}) {
    this.looks = looks;
    this.panel = panel;
    for (const [name, preview, windows1252, covered, pageDown, pageUp, key, keyRuns] of bindings) {
      this.bindings.set(name, {preview: !!preview, windows1252: !!windows1252, covered: !!covered,
        pageDown: !!pageDown, pageUp: !!pageUp, key});
      // A control's key runs its own handler; a menu item's chooses it.
      if (key) this.keys.push({name, chord: this.parseKey(key), menu: !keyRuns});
    }
    this.spin = {first: spin[0], interval: spin[1]};
    for (const c of controls) {
      const [name, kind, parent, x, y, width, height, look, text, maxLength, focus, shown, hint, picture] = c;
      this.addControl(name, kind, parent, x, y, width, height, look, text, maxLength, focus, !!shown, hint, picture);
    }
    for (const [name, caption, submenu, checkable] of menu) this.addMenuItem(name, caption, !!submenu, !!checkable);
    this.setTabOrder(tabOrder);
    performance.mark('korvan-laid-out');
    this.laidOut();
  },
  flag(name, which) { const b = this.bindings.get(name); return !!b && b[which]; },

  // A key of the table ("Ctrl+O", "F1", "Ctrl+Return") as its modifiers and
  // the key's name as KeyboardEvent.key gives it (upper case for a letter).
  parseKey(text) {
    const parts = text.split('+');
    const last = parts.pop();
    const key = last === 'Return' ? 'Enter' : last.length === 1 ? last.toUpperCase() : last;
    return {ctrl: parts.includes('Ctrl'), alt: parts.includes('Alt'), shift: parts.includes('Shift'), key};
  },
  // The row whose key the event is; null for any other key.
  keyBinding(e) {
    const key = e.key.length === 1 ? e.key.toUpperCase() : e.key;
    return this.keys.find(({chord: c}) => c.key === key && c.ctrl === e.ctrlKey && c.alt === e.altKey &&
      c.shift === e.shiftKey && !e.metaKey) || null;
  },
  // A key of the table anywhere in the window runs its row; the browser's
  // own use of the chord is prevented where the page gets the event.
  windowKeys(e) {
    if (document.querySelector('dialog[open]') || !document.body.dataset.ready) return false;
    const row = this.keyBinding(e);
    if (!row) return false;
    e.preventDefault();
    if (row.menu) {
      const item = this.elements.get(row.name).target;
      this.openMenu(null);
      if (item.getAttribute('aria-disabled') !== 'true') this.fire(row.name, 'click');
    } else {
      this.fire(row.name, 'key');
    }
    return true;
  },
  // A key of the table as aria-keyshortcuts writes it: "Control+O".
  ariaShortcut(key) {
    return key.split('+').map(p => ({Ctrl: 'Control', Return: 'Enter'}[p] || p)).join('+');
  },
  // The pictures drawn and the window laid out, while the program's code is
  // still compiling (from instantiateWasm), or at the latest when it is
  // ready.
  prepare() {
    for (const [canvas, picture] of this.undrawn.splice(0)) this.drawPicture(canvas, picture);
    void this.byId('Form01').offsetWidth;
  },

  font(look) {
    const f = this.looks[String(look)] || this.looks['0'];
    const families = f.families.map(n => /^[a-z-]+$/.test(n) ? n : `"${n}"`).join(', ');
    return `${f.bold ? 'bold ' : ''}${f.size}px ${families}`;
  },

  addControl(name, kind, parent, x, y, width, height, look, text, maxLength, focus, shown, hint, picture) {
    const client = this.byId('client');
    if (!this.looks.sized) {
      client.style.width = this.looks.client[0] + 'px';
      client.style.height = this.looks.client[1] + 'px';
      client.style.background = this.rgb(this.looks.teal);
      client.style.font = this.font(Look.WindowFont);
      this.looks.sized = true;
    }
    let element;
    switch (kind) {
    case Kind.Edit:
      element = document.createElement('input');
      element.type = 'text';
      element.maxLength = maxLength;
      element.spellcheck = false;
      element.autocomplete = 'off';
      break;
    case Kind.Button:
      element = document.createElement('button');
      element.type = 'button';
      element.textContent = text;
      break;
    case Kind.CheckBox: {
      element = document.createElement('div');
      element.className = 'check';
      const box = document.createElement('input');
      box.type = 'checkbox';
      box.id = name;
      const label = document.createElement('label');
      label.htmlFor = name;
      label.textContent = text;
      element.append(box, label);
      break;
    }
    case Kind.ComboBox:
      element = document.createElement('select');
      break;
    case Kind.Memo:
      element = document.createElement('textarea');
      element.readOnly = true;
      element.value = text;
      break;
    case Kind.Image:
      element = document.createElement('canvas');
      element.width = width;
      element.height = height;
      element.setAttribute('role', 'img');
      element.dataset.picture = picture;
      break;
    case Kind.SpinButton:
      element = this.spinButton(name);
      break;
    default:
      element = document.createElement('div');
      if (kind === Kind.Label) element.textContent = text;
    }
    element.classList.add('control');
    if (kind !== Kind.CheckBox) element.id = name;
    else element.id = name + '-box';
    Object.assign(element.style, {left: x + 'px', top: y + 'px', width: width + 'px', height: height + 'px'});
    this.applyLook(element, look);
    if (hint) element.title = hint;
    if (!shown) element.hidden = true;
    const target = kind === Kind.CheckBox ? element.querySelector('input') : element;
    if (focus === Focus.None) {
      // Takes no focus: a click on it leaves the focus where it is (a
      // control on it takes the focus as ever).
      element.addEventListener('mousedown', e => { if (e.target === element) e.preventDefault(); });
      if (target.tabIndex !== undefined) target.tabIndex = -1;
    } else if (focus === Focus.Click) {
      target.tabIndex = -1;
    }
    this.bindEvents(name, kind, target);
    (parent ? this.byId(parent) : client).append(element);
    this.elements.set(name, {element, target, kind});
    if (kind === Kind.Image) this.undrawn.push([element, picture]);
  },

  applyLook(element, look) {
    const s = element.style;
    const l = this.looks;
    switch (look) {
    case Look.LabelField: s.font = this.font(look); s.color = '#000'; s.background = '#fff'; break;
    case Look.HexField: s.font = this.font(look); s.color = '#000'; s.background = this.rgb(l.yellow); break;
    case Look.NumberField: s.font = this.font(look); s.color = '#000'; s.background = this.rgb(l.silver); break;
    case Look.Heading: case Look.PortList: case Look.HelpText: case Look.Ruler:
      s.font = this.font(look); s.color = '#000';
      if (look === Look.HelpText) s.background = '#fff';
      break;
    case Look.LogoPanel: s.background = this.rgb(l.desktop); break;
    case Look.RaisedPanel: element.classList.add('panel-raised'); break;
    case Look.PicturePanel: s.background = this.rgb(l.teal); s.overflow = 'hidden'; break;
    case Look.HexPanel: element.classList.add('panel-hex'); s.background = this.rgb(l.red); break;
    case Look.MdiClient: element.classList.add('mdi'); s.background = this.rgb(l.teal); break;
    default: break;
    }
  },

  bindEvents(name, kind, target) {
    if (kind === Kind.Edit) {
      target.addEventListener('focusout', e => {
        // Only a move of the focus to another control of the window counts:
        // not another program, a box or a file dialog taking it.
        const to = e.relatedTarget;
        if (!to || !this.byId('client').contains(to)) return;
        this.fire(name, 'leave');
      });
      target.addEventListener('click', () => this.fire(name, 'click'));
      target.addEventListener('keydown', e => {
        // A key of the window's (Ctrl+Return) is the window's, not the field's.
        if (this.keyBinding(e)) return;
        if (e.key === 'Enter') { e.preventDefault(); this.fire(name, 'enter'); }
        // The spin button's arrows, the field stored first (by the handler).
        else if ((e.key === 'PageDown' || e.key === 'PageUp') && !e.ctrlKey && !e.altKey && !e.metaKey) {
          const kind = e.key === 'PageDown' ? 'pageDown' : 'pageUp';
          if (!this.flag(name, kind)) return;
          e.preventDefault();
          this.fire(name, kind);
        }
      });
      target.addEventListener('beforeinput', e => { if (this.flag(name, 'windows1252')) this.refuseOutside1252(target, e); });
      target.addEventListener('input', () => { if (this.flag(name, 'preview')) { this.previewDirty = true; this.drawPreview(); } });
    } else if (kind === Kind.Button) {
      target.addEventListener('click', () => this.fire(name, 'click'));
    } else if (kind === Kind.CheckBox || kind === Kind.ComboBox) {
      target.addEventListener('change', () => this.fire(name, 'change'));
    }
  },

  // The program's own converter says what a line cannot hold, and its hint.
  refuseOutside1252(field, e) {
    const typed = e.data != null ? e.data : (e.dataTransfer ? e.dataTransfer.getData('text/plain') : '');
    const tip = this.byId('refusal');
    const outside = typed ? this.firstOutside(typed) : 0;
    if (!outside) { tip.hidden = true; return; }
    e.preventDefault();
    const hint = Module._korvan_refused_hint(outside);
    tip.textContent = UTF8ToString(hint);
    Module._free(hint);
    const r = field.getBoundingClientRect();
    tip.style.left = (r.left + window.scrollX) + 'px';
    tip.style.top = (r.bottom + window.scrollY + 2) + 'px';
    tip.hidden = false;
    clearTimeout(this.tipTimer);
    this.tipTimer = setTimeout(() => { tip.hidden = true; }, 4000);
  },
  firstOutside(text) {
    const units = _malloc(text.length * 2 + 2);
    for (let i = 0; i < text.length; ++i) HEAPU16[(units >> 1) + i] = text.charCodeAt(i);
    const outside = Module._korvan_first_outside(units, text.length);
    _free(units);
    return outside;
  },

  // Two arrows that take no focus; a held arrow repeats after the first
  // delay at the repeat interval while the pointer stays over it, and fires
  // once more on release over it.
  spinButton(name) {
    const box = document.createElement('div');
    box.className = 'spin';
    for (const [part, kind, glyph] of [['up', 'up', '\u25B2'], ['down', 'down', '\u25BC']]) {
      const arrow = document.createElement('button');
      arrow.type = 'button';
      arrow.id = `${name}-${part}`;
      arrow.tabIndex = -1;
      arrow.textContent = glyph;
      arrow.setAttribute('aria-label', part === 'up' ? 'Next line' : 'Previous line');
      let pressed = false, over = false, timer = 0;
      const tick = () => {
        timer = 0;
        if (!pressed) return;
        if (over) this.fire(name, kind);
        timer = setTimeout(tick, this.spin.interval);
      };
      arrow.addEventListener('mousedown', e => {
        if (e.button !== 0) return;
        e.preventDefault();
        pressed = over = true;
        arrow.classList.add('pressed');
        timer = setTimeout(tick, this.spin.first);
      });
      arrow.addEventListener('mouseleave', () => { over = false; arrow.classList.remove('pressed'); });
      arrow.addEventListener('mouseenter', () => { over = true; if (pressed) arrow.classList.add('pressed'); });
      document.addEventListener('mouseup', () => {
        if (!pressed) return;
        pressed = false;
        clearTimeout(timer);
        arrow.classList.remove('pressed');
        if (over) this.fire(name, kind);
      });
      box.append(arrow);
    }
    return box;
  },

  addMenuItem(name, caption, submenu, checkable) {
    const bar = this.byId('MainMenu1');
    const withKey = (el, text) => {
      const at = text.indexOf('&');
      if (at < 0) { el.textContent = text; return ''; }
      el.append(text.slice(0, at));
      const u = document.createElement('u');
      u.textContent = text[at + 1];
      el.append(u, text.slice(at + 2));
      return text[at + 1].toLowerCase();
    };
    if (submenu) {
      const title = document.createElement('div');
      title.className = 'menu-title';
      title.id = name;
      title.setAttribute('role', 'menuitem');
      title.setAttribute('aria-haspopup', 'true');
      title.dataset.key = withKey(title, caption);
      const menu = document.createElement('div');
      menu.className = 'menu';
      menu.setAttribute('role', 'menu');
      menu.hidden = true;
      title.append(menu);
      title.addEventListener('mousedown', e => {
        e.preventDefault();
        if (e.target.closest('.menu')) return;
        this.openMenu(menu.hidden ? title : null);
      });
      bar.append(title);
      this.currentMenu = menu;
      return;
    }
    const menu = this.currentMenu;
    if (!caption) {
      const line = document.createElement('div');
      line.className = 'menu-separator';
      line.id = name;
      line.setAttribute('role', 'separator');
      menu.append(line);
      return;
    }
    const item = document.createElement('div');
    item.className = 'menu-item';
    item.id = name;
    item.setAttribute('role', checkable ? 'menuitemcheckbox' : 'menuitem');
    if (checkable) item.setAttribute('aria-checked', 'false');
    const text = document.createElement('span');
    item.dataset.key = withKey(text, caption);
    item.append(text);
    // The item's key beside its caption, as a desktop menu writes it.
    const key = this.bindings.has(name) && this.bindings.get(name).key;
    if (key) {
      const shortcut = document.createElement('span');
      shortcut.className = 'menu-shortcut';
      shortcut.setAttribute('aria-hidden', 'true');
      shortcut.textContent = key;
      item.append(shortcut);
      item.setAttribute('aria-keyshortcuts', this.ariaShortcut(key));
    }
    item.addEventListener('mousedown', e => e.preventDefault());
    item.addEventListener('click', e => {
      e.stopPropagation();
      if (item.getAttribute('aria-disabled') === 'true') return;
      this.openMenu(null);
      this.fire(name, 'click');
    });
    menu.append(item);
    this.elements.set(name, {element: item, target: item, kind: -1});
  },

  openMenu(title) {
    for (const t of this.byId('MainMenu1').children) {
      const open = t === title;
      t.classList.toggle('open', open);
      t.querySelector('.menu').hidden = !open;
    }
    this.openTitle = title;
  },

  // Alt and an access key opens that menu; in an open menu a key chooses
  // the item; Escape closes it.
  menuKeys(e) {
    if (document.querySelector('dialog[open]')) return false;
    const key = e.key.toLowerCase();
    if (e.altKey && !e.ctrlKey) {
      const title = [...this.byId('MainMenu1').children].find(t => t.dataset.key === key);
      if (title) { e.preventDefault(); this.openMenu(title); return true; }
    }
    if (this.openTitle) {
      if (e.key === 'Escape') { e.preventDefault(); this.openMenu(null); return true; }
      const item = [...this.openTitle.querySelectorAll('.menu-item')].find(i => i.dataset.key === key);
      if (item) { e.preventDefault(); item.click(); return true; }
    }
    return false;
  },

  setTabOrder(names) {
    this.tabOrder = names;
    names.forEach((name, i) => {
      const entry = this.elements.get(name);
      if (entry) entry.target.tabIndex = i + 1;
    });
  },

  // Tab and Shift+Tab go round the tab order, past what is hidden or
  // disabled; a field covered by the hex panel stays in it.
  tabKey(e) {
    if (e.key !== 'Tab' || document.querySelector('dialog[open]')) return;
    e.preventDefault();
    const hexView = !this.elements.get('Panel3').element.hidden;
    const usable = this.tabOrder.filter(name => {
      const {element, target} = this.elements.get(name);
      if (hexView && this.flag(name, 'covered')) return false;
      return !element.hidden && !target.disabled && element.offsetParent !== null;
    });
    if (!usable.length) return;
    const at = usable.indexOf(document.activeElement && document.activeElement.id);
    const step = e.shiftKey ? -1 : 1;
    const next = at < 0 ? (e.shiftKey ? usable.length - 1 : 0) : (at + step + usable.length) % usable.length;
    this.elements.get(usable[next]).target.focus();
  },

  setText(name, text) {
    this.elements.get(name).target.value = text;
    this.previewDirty = true;
  },
  text(name) { return this.elements.get(name).target.value; },
  setChecked(name, checked) {
    const {target, kind} = this.elements.get(name);
    if (kind === -1) target.setAttribute('aria-checked', String(checked));
    else target.checked = checked;
  },
  checked(name) {
    const {target, kind} = this.elements.get(name);
    return kind === -1 ? target.getAttribute('aria-checked') === 'true' : target.checked;
  },
  setShown(name, shown) {
    this.elements.get(name).element.hidden = !shown;
    this.previewDirty = true;
  },
  setEnabled(name, enabled) {
    const {target, kind} = this.elements.get(name);
    if (kind === -1) target.setAttribute('aria-disabled', String(!enabled));
    else target.disabled = !enabled;
  },
  selectAll(name) {
    const {target} = this.elements.get(name);
    target.select();
  },
  focus(name) { this.elements.get(name).target.focus(); },
  setPorts(texts, selected) {
    const list = this.elements.get('cmbOutput').target;
    list.replaceChildren(...texts.map(t => { const o = document.createElement('option'); o.textContent = t; return o; }));
    list.selectedIndex = selected;
  },
  selectedPort() { return this.elements.get('cmbOutput').target.selectedIndex; },
  setBusy(busy) { document.body.classList.toggle('busy', busy); },
  setCaption(caption) {
    this.byId('caption').textContent = caption;
    document.title = caption;
  },
  end() {
    this.byId('Form01').hidden = true;
    this.byId('ended').hidden = false;
    document.body.dataset.ended = 'true';
    window.close();
  },
  ready() {
    this.prepare();
    this.byId('Form01').classList.remove('starting');
    const first = this.tabOrder.map(n => this.elements.get(n)).find(e => e && !e.element.hidden && !e.target.disabled);
    if (first && !document.querySelector('dialog[open]')) first.target.focus();
    document.body.dataset.ready = 'true';
    performance.mark('korvan-ready');
    this.drawPreview();
  },
  gather(delay) {
    clearTimeout(this.gatherTimer);
    this.gatherTimer = setTimeout(() => this.run(() => this.call('korvan_port_notices', [], [])), delay);
  },
  later(window) {
    setTimeout(() => this.run(() => this.call('korvan_deliver', ['number'], [window])), 0);
  },

  // Boxes: one at a time, modal, in the order asked for.
  box(kind, caption, text) {
    this.boxes.push({kind, caption, text, buttons: ['OK']});
    this.nextBox();
  },
  async nextBox() {
    if (this.boxShowing || !this.boxes.length) return;
    this.boxShowing = true;
    // A file saved just before its box is in the user's hands first.
    await this.deliverSaves();
    const b = this.boxes.shift();
    await this.dialog(b.kind, b.caption, b.text, b.buttons);
    this.boxShowing = false;
    this.nextBox();
  },
  dialog(kind, caption, text, buttons, input) {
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
      icon.textContent = {information: '\u2139\uFE0F', warning: '\u26A0\uFE0F', error: '\u26D4', question: '\u2753'}[kind] || '';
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
      buttons.forEach((caption, i) => {
        const b = document.createElement('button');
        b.type = 'button';
        const at = caption.indexOf('&');
        if (at < 0) {
          b.textContent = caption;
        } else {
          const u = document.createElement('u');
          u.textContent = caption[at + 1];
          b.append(caption.slice(0, at), u, caption.slice(at + 2));
          access.set(caption[at + 1].toLowerCase(), b);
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
      d.addEventListener('cancel', e => { if (buttons.length > 1 || field) answer = buttons.length - 1; else e.preventDefault(); });
      d.addEventListener('close', () => {
        const value = field ? field.value : undefined;
        d.remove();
        resolve(field ? (answer === 0 ? value : null) : answer);
      });
      document.body.append(d);
      d.showModal();
      if (field) { field.focus(); field.select(); } else row.firstChild.focus();
    });
  },
  async askYesNo(caption, text) {
    return (await this.dialog('question', caption, text, ['&Yes', '&No'])) === 0;
  },
  // 0 Yes, 1 No, 2 Cancel (also Escape, the dialog's cancel).
  async askYesNoCancel(caption, text) {
    return await this.dialog('question', caption, text, ['&Yes', '&No', 'Cancel']);
  },

  // Files: the program reads and writes them by name in the memory file
  // system; a picked file is laid in /open, a saved one is taken from /save.
  clearFolder(folder) {
    try { FS.mkdir(folder); } catch (e) {}
    for (const name of FS.readdir(folder)) if (name !== '.' && name !== '..') FS.unlink(folder + '/' + name);
    FS.chdir(folder);
  },
  async openFile(title, extension) {
    let file = null;
    try {
      if (window.showOpenFilePicker) {
        const [handle] = await window.showOpenFilePicker({types: [{description: 'Text files (*.txt)',
          accept: {'text/plain': ['.' + extension.toLowerCase(), '.' + extension]}}]});
        file = await handle.getFile();
      } else {
        file = await this.pickWithInput(extension);
      }
    } catch (error) {
      if (error && error.name === 'AbortError') return '';
      throw error;
    }
    if (!file) return '';
    this.clearFolder('/open');
    try {
      FS.writeFile('/open/' + file.name, new Uint8Array(await file.arrayBuffer()));
    } catch (error) {
      // Not laid out: the program's read then fails as for a file gone.
    }
    return file.name;
  },
  pickWithInput(extension) {
    return new Promise(resolve => {
      const input = document.createElement('input');
      input.type = 'file';
      input.accept = `.${extension.toLowerCase()},.${extension},text/plain`;
      input.id = 'open-file-input';
      input.hidden = true;
      input.addEventListener('change', () => { resolve(input.files[0] || null); input.remove(); });
      input.addEventListener('cancel', () => { resolve(null); input.remove(); });
      document.body.append(input);
      input.click();
    });
  },
  async saveFile(title, name, extension) {
    this.clearFolder('/save');
    if (window.showSaveFilePicker) {
      try {
        const handle = await window.showSaveFilePicker({suggestedName: name || undefined,
          types: [{description: 'Text files (*.txt)', accept: {'text/plain': ['.' + extension.toLowerCase(), '.' + extension]}}]});
        this.pendingSave = {handle};
        return handle.name;
      } catch (error) {
        if (error && error.name === 'AbortError') return '';
        throw error;
      }
    }
    const typed = await this.dialog('question', title, 'File name:', ['Save', 'Cancel'], name);
    if (!typed) return '';
    this.pendingSave = {download: true};
    return typed.replace(/[\\/]/g, '_');
  },
  // Hands what the program saved to the file the user picked, or to a
  // download of that name.
  async deliverSaves() {
    const pending = this.pendingSave;
    if (!pending || typeof FS === 'undefined') return;
    let names = [];
    try { names = FS.readdir('/save').filter(n => n !== '.' && n !== '..' && !n.startsWith('.')); } catch (e) { return; }
    const saved = names.filter(n => FS.isFile(FS.stat('/save/' + n).mode));
    if (!saved.length) return;
    this.pendingSave = null;
    for (const name of saved) {
      const bytes = FS.readFile('/save/' + name);
      FS.unlink('/save/' + name);
      if (pending.handle) {
        const writable = await pending.handle.createWritable();
        await writable.write(bytes);
        await writable.close();
      } else {
        const url = URL.createObjectURL(new Blob([bytes], {type: 'text/plain'}));
        const a = document.createElement('a');
        a.href = url;
        a.download = name;
        document.body.append(a);
        a.click();
        a.remove();
        setTimeout(() => URL.revokeObjectURL(url), 10000);
      }
    }
  },

  // Pictures: the unit's front panel (with the lines from the knobs to the
  // fields in the text view), the product logo and the maker's banner.
  drawPicture(canvas, picture) {
    const g = canvas.getContext('2d');
    const p = this.panel;
    if (picture === Picture.TextView || picture === Picture.HexView) {
      const [w, h] = picture === Picture.TextView ? p.text : p.hex;
      g.fillStyle = '#2b2b2b';
      g.beginPath();
      g.roundRect(8, 4, Math.min(w, 612) - 12, p.bodyBottom - 4, 10);
      g.fill();
      for (const left of p.glass) {
        g.fillStyle = '#9fc23a';
        g.fillRect(left, p.cellTop - 16, p.glassWidth, 36);
        g.fillStyle = '#1b2a06';
        g.font = 'bold 11px "DejaVu Sans", sans-serif';
        g.fillText(left === p.glass[0] ? 'KNOBS 1-5' : 'KNOBS 6-10', left + 4, p.cellTop - 5);
      }
      p.knobs.forEach((x, i) => {
        const grad = g.createRadialGradient(x - 4, p.knobY - 4, 2, x, p.knobY, p.knobRadius);
        grad.addColorStop(0, '#eee'); grad.addColorStop(1, '#555');
        g.fillStyle = grad;
        g.beginPath(); g.arc(x, p.knobY, p.knobRadius, 0, 2 * Math.PI); g.fill();
        g.fillStyle = '#fff';
        g.font = '9px "DejaVu Sans", sans-serif';
        g.textAlign = 'center';
        g.fillText(String(i + 1), x, p.knobY + p.knobRadius + 11);
        g.textAlign = 'start';
        if (picture === Picture.TextView) {
          g.strokeStyle = '#ffff00';
          g.lineWidth = 1.5;
          g.beginPath();
          g.moveTo(x, p.knobY + p.knobRadius + 14);
          g.lineTo(x, p.bodyBottom + 18);
          g.lineTo(p.fields[i], h);
          g.stroke();
        }
      });
      if (picture === Picture.TextView) canvas.dataset.base = 'drawn';
    } else if (picture === Picture.ProductLogo) {
      const [w, h] = p.logo;
      g.fillStyle = '#001a4d'; g.fillRect(0, 0, w, h);
      g.fillStyle = '#f5b400'; g.beginPath(); g.arc(w / 2, 28, 20, 0, 2 * Math.PI); g.fill();
      g.fillStyle = '#001a4d'; g.beginPath(); g.arc(w / 2, 28, 15, 0, 2 * Math.PI); g.fill();
      g.fillStyle = '#fff'; g.font = 'bold 20px "DejaVu Sans", sans-serif'; g.textAlign = 'center';
      g.fillText('K', w / 2, 35);
      g.fillStyle = '#f5b400'; g.font = 'bold 11px "DejaVu Sans", sans-serif'; g.fillText('KORVAN', w / 2, 64);
    } else if (picture === Picture.MakerBanner) {
      const [w, h] = p.banner;
      g.fillStyle = '#0b2a5e'; g.fillRect(0, 0, w, h);
      g.fillStyle = '#f5b400'; g.fillRect(0, h - 6, w, 6);
      ['#f5b400', '#f59000', '#f06a00', '#e04000', '#c82000'].forEach((c, i) => {
        g.fillStyle = c; g.fillRect(14 + i * 11, 52 - i * 8, 8, 10 + i * 8);
      });
      g.fillStyle = '#fff'; g.font = 'bold 30px "DejaVu Sans", sans-serif'; g.fillText('Ostrel-midi', 80, 36);
      g.font = '11px "DejaVu Sans", sans-serif';
      g.fillText('Postfach 12 34 \u00B7 00000 Korvanstadt \u00B7 www.ostrel-midi.example', 80, 56);
    }
  },

  // The labels as a store would take them, on the displays of the text
  // view's picture, as the user types.
  drawPreview() {
    if (typeof Module === 'undefined' || !Module.calledRun || !this.elements.has('Image_Text')) return;
    this.previewDirty = false;
    const canvas = this.elements.get('Image_Text').element;
    const lines = (() => {
      const ptr = Module._korvan_preview();
      const text = UTF8ToString(ptr);
      Module._free(ptr);
      return text.split('\n');
    })();
    const g = canvas.getContext('2d');
    g.clearRect(0, 0, canvas.width, canvas.height);
    this.drawPicture(canvas, Picture.TextView);
    const p = this.panel;
    g.font = `bold ${p.cell[1] - 2}px "DejaVu Sans Mono", monospace`;
    // 0 blank, 1 block, 2 a character, 3 a character the unit may show
    // otherwise.
    p.areas.forEach(([x, y, w, h], i) => {
      g.fillStyle = '#8fb030';
      g.fillRect(x, y, w, h);
      const cells = lines[2 * i] || '';
      const chars = [...(lines[2 * i + 1] || '')];
      [...cells].forEach((cell, k) => {
        const left = x + k * p.cell[0];
        if (cell === '1') { g.fillStyle = '#1b2a06'; g.fillRect(left, y + 1, p.cell[0] - 1, h - 2); }
        else if (cell !== '0') { g.fillStyle = cell === '2' ? '#1b2a06' : '#4a6a1a'; g.fillText(chars[k] || '', left, y + h - 3); }
      });
    });
  },
};

document.addEventListener('keydown', e => {
  if (KorvanPage.menuKeys(e) || KorvanPage.windowKeys(e)) return;
  KorvanPage.tabKey(e);
});
document.addEventListener('mousedown', e => {
  if (KorvanPage.openTitle && !e.target.closest('.menubar')) KorvanPage.openMenu(null);
});

// Start: the MIDI access is asked for at once, while the program loads
// beside it (korvan-editor.js, deferred); the program starts once both are
// there and the window is made, since the port component counts the ports
// when it is made.
const midiSettled = KorvanMidi.request().then(() => {
  KorvanMidi.onchange = () => KorvanPage.run(() => KorvanPage.call('korvan_midi_ports_changed', [], []));
});

// The program's code is fetched and compiled from the start (the page
// preloads it), beside the scripts, not only once korvan-editor.js has run;
// compiled as it arrives where the server says application/wasm.
const programCompiled = fetch('korvan-editor.wasm', {credentials: 'same-origin'}).then(response => {
  if (!response.ok) throw new Error(`korvan-editor.wasm: ${response.status} ${response.statusText}`);
  if ((response.headers.get('Content-Type') || '').startsWith('application/wasm')) return WebAssembly.compileStreaming(response);
  return response.arrayBuffer().then(bytes => WebAssembly.compile(bytes));
});

// The window is made from layout.js (deferred, before korvan-editor.js):
// the program starts only once it is there.
const laidOut = new Promise(resolve => { KorvanPage.laidOut = resolve; });

var Module = {
  instantiateWasm(imports, receive) {
    KorvanPage.prepare();
    programCompiled.then(module => WebAssembly.instantiate(module, imports).then(instance => receive(instance, module)))
      .catch(error => console.error(error));
    return {};
  },
  onRuntimeInitialized() {
    performance.mark('korvan-runtime');
    Promise.all([midiSettled, laidOut]).then(() => KorvanPage.run(() => KorvanPage.call('korvan_start', ['string'], [KorvanMidi.failure])));
  },
};

if ('serviceWorker' in navigator && location.protocol !== 'file:') {
  window.addEventListener('load', () => navigator.serviceWorker.register('sw.js').catch(() => {}));
}
