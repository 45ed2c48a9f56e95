// The page's side of the window: makes the controls and the menu from the
// layout (layout.js), passes the user's events to the program
// (korvan-editor.wasm), one at a time, and does what the program asks of
// its window through the methods below, which it reaches as `Module.page`.
// What a handler does lives in the program; this only renders.
import {makeControl, rgb, font} from './controls.js';
import {Kind, Look, Role} from './layout.js';
import {dialog, dialogOpen} from './dialogs.js';
import {drawPicture, drawPreview, fitCanvas} from './pictures.js';
import {isChord} from './keys.js';
import {nextInTabOrder} from './taborder.js';
import {readBindings} from './bindings.js';
import {Files} from './files.js';
import {MenuBar} from './menus.js';

// The port list's text while the browser asks the user whether the page
// may use MIDI devices.
export const WaitingForMidi = 'Waiting for permission to use MIDI devices\u2026';

export class Page {
  // `build`: which build of the site this is (build.js), for the About box.
  constructor(build) {
    this.build = build;
    this.newVersionChosen = false;
    this.program = null; // the program's module, once it is made
    this.looks = null;
    this.panel = null;
    this.elements = new Map();
    this.tabOrder = [];
    this.tabStops = {text: [], hex: []};
    this.chain = Promise.resolve();
    this.boxes = [];
    this.boxShowing = false;
    this.gatherTimer = 0;
    this.tipTimer = 0;
    this.previewDirty = true;
    this.undrawn = []; // pictures made but not drawn yet
    this.pictures = []; // [canvas, picture, width, height] of every picture
    // From the binding table: which fields feed the preview, take only
    // Windows-1252, or lie under the hex panel, step lines on Page Down and
    // Page Up; the window's keys; the spin button's timings.
    this.flags = new Map();
    this.keys = [];
    // What the program uses each control and menu item for (Role), by name.
    this.roles = new Map();
    this.spin = {first: 400, interval: 100};
    this.files = new Files();
    this.client = byId('client');
    this.menu = new MenuBar(byId('MainMenu1'), name => this.fire(name, 'click'),
      name => {
        const binding = this.flags.get(name);
        return binding && binding.chord ? binding : null;
      });
  }

  // The program, made: its memory file system is where line files go.
  attach(program) {
    this.program = program;
    this.files.fs = program.FS;
  }

  // Every call into the program goes through here, in order: a handler that
  // waits for a file dialog holds the calls after it until it is done.
  run(call) {
    this.chain = this.chain.then(call).then(() => this.afterCall()).catch(error => {
      console.error(error);
      // Before the window is ready, a failure is the page's to show
      // (index.html); the calls after it still run.
      if (!document.body.dataset.ready) queueMicrotask(() => { throw error; });
    });
    return this.chain;
  }

  call(name, types, args) {
    return this.program.ccall(name, 'number', types, args, {async: true});
  }

  fire(name, kind) {
    return this.run(() => this.call('korvan_event', ['string', 'string'], [name, kind]));
  }

  async afterCall() {
    await this.files.deliverSaves();
    if (this.previewDirty) this.drawPreview();
  }

  // The window from the form's tables (layout.js, written when the site was
  // built): made while the program loads, hidden until FormCreate is done.
  layout({title, looks, panel, controls, menu, bindings, spin, tabOrder, tabStops}) {
    this.setCaption(title);
    this.looks = looks;
    this.panel = panel;
    ({flags: this.flags, keys: this.keys} = readBindings(bindings));
    this.spin = spin;
    const client = this.client;
    client.style.width = looks.client[0] + 'px';
    client.style.height = looks.client[1] + 'px';
    client.style.background = rgb(looks.teal);
    client.style.font = font(looks, Look.WindowFont);
    for (const row of [...controls, ...menu]) this.roles.set(row.name, row.role);
    for (const c of controls) {
      const made = makeControl(c, this);
      (c.parent ? byId(c.parent) : client).append(made.element);
      this.elements.set(c.name, made);
      if (c.kind === Kind.Image) {
        this.pictures.push([made.element, c.picture, c.width, c.height]);
        this.undrawn.push([made.element, c.picture]);
      }
    }
    for (const row of menu) {
      const item = this.menu.add(row);
      if (item) this.elements.set(row.name, {element: item, target: item, kind: 'MenuItem'});
    }
    this.setTabOrder(tabOrder);
    this.tabStops = tabStops;
    performance.mark('korvan-laid-out');
  }

  // The window shown as soon as it is laid out, while the program loads:
  // nothing in it answers yet (inert) and Send is off; while the browser
  // has not answered whether the page may use MIDI devices, the port list
  // says so.
  showStarting(waitingForMidi) {
    this.prepare();
    const form = byId('Form01');
    form.inert = true;
    form.classList.remove('starting');
    for (const name of [...this.namesFor(Role.PortList), ...this.namesFor(Role.Send)]) {
      this.setEnabled(name, false);
    }
    if (waitingForMidi) this.setPorts([WaitingForMidi], 0);
  }

  // A new version of the site is ready: the page says so, and `take` lets
  // it take over once the user chooses to reload (asked first, where the
  // lines have unsaved changes, as for any reload).
  offerNewVersion(take) {
    const bar = byId('update');
    bar.querySelector('button').onclick = () => {
      this.newVersionChosen = true;
      take();
    };
    bar.hidden = false;
  }

  // The screen's pixel ratio changed (zoom, another screen): every picture
  // drawn again at the new one.
  redrawPictures() {
    this.undrawn = this.pictures.map(([canvas, picture]) => [canvas, picture]);
    this.prepare();
    this.previewChanged();
  }

  // Where the screen is narrower than the window (a phone, a tablet), the
  // window is scaled down to its width; pinch zoom stays the browser's.
  fitToScreen() {
    const form = byId('Form01');
    if (!this.naturalWidth) this.naturalWidth = form.getBoundingClientRect().width;
    const margin = parseFloat(getComputedStyle(document.body).paddingLeft) * 2;
    const scale = Math.min(1, (document.documentElement.clientWidth - margin) / this.naturalWidth);
    form.style.zoom = scale < 1 ? String(scale) : '';
  }

  // Another tab of this browser has the editor open too: both keep their
  // own lines and port, and the port remembered is the one picked last.
  noteOtherTab() {
    this.note('The editor is open in another tab of this browser too. Each tab keeps its own lines ' +
      'and port; the port that either tab picks last is the one remembered for the next start.');
  }
  portChosenElsewhere(port) {
    this.note(`Another tab of the editor picked the port "${port}": it is now the one remembered for ` +
      'the next start. This tab still sends to its own.');
  }
  note(text) {
    const bar = byId('elsewhere');
    bar.textContent = text;
    bar.hidden = false;
  }

  // The lines have changes that were not saved (the program's measure).
  unsaved() {
    return !!this.program && this.program.calledRun && this.program._korvan_unsaved() === 1;
  }

  // The controls and menu items of that use, in the tables' order.
  namesFor(role) { return [...this.roles].filter(([, r]) => r === role).map(([name]) => name); }
  portList() { return this.elements.get(this.namesFor(Role.PortList)[0]).target; }
  flag(name, which) { const b = this.flags.get(name); return !!b && b[which]; }

  // The row whose key the event is; null for any other key.
  keyBinding(e) {
    return this.keys.find(({chord}) => isChord(chord, e)) || null;
  }

  // A key of the table anywhere in the window runs its row; the browser's
  // own use of the chord is prevented where the page gets the event.
  windowKeys(e) {
    if (dialogOpen() || !document.body.dataset.ready) return false;
    const row = this.keyBinding(e);
    if (!row) return false;
    e.preventDefault();
    if (row.menu) {
      const item = this.elements.get(row.name).target;
      this.menu.open(null);
      if (item.getAttribute('aria-disabled') !== 'true') this.fire(row.name, 'click');
    } else {
      this.fire(row.name, 'key');
    }
    return true;
  }

  // The keys of the page: the menu's, then the window's, then Tab.
  keydown(e) {
    if (this.menu.keys(e) || this.windowKeys(e)) return;
    this.tabKey(e);
  }

  // The pictures drawn and the window laid out, while the program's code is
  // still compiling (from instantiateWasm), or at the latest when it is
  // ready.
  prepare() {
    const ratio = window.devicePixelRatio;
    this.drawnRatio = ratio;
    for (const [canvas, picture] of this.undrawn.splice(0)) {
      const [, , width, height] = this.pictures.find(p => p[0] === canvas);
      fitCanvas(canvas, width, height, ratio);
      drawPicture(canvas, picture, this.panel);
    }
    void byId('Form01').offsetWidth;
  }

  // The program's own converter says what a line cannot hold, and its hint.
  refuseOutside1252(field, e) {
    const typed = e.data != null ? e.data : (e.dataTransfer ? e.dataTransfer.getData('text/plain') : '');
    const tip = byId('refusal');
    const outside = typed ? this.firstOutside(typed) : 0;
    if (!outside) { tip.hidden = true; return; }
    e.preventDefault();
    tip.textContent = this.takeString(this.program._korvan_refused_hint(outside));
    const r = field.getBoundingClientRect();
    tip.style.left = (r.left + window.scrollX) + 'px';
    tip.style.top = (r.bottom + window.scrollY + 2) + 'px';
    tip.hidden = false;
    clearTimeout(this.tipTimer);
    this.tipTimer = setTimeout(() => { tip.hidden = true; }, 4000);
  }

  firstOutside(text) {
    const p = this.program;
    const units = p._malloc(text.length * 2 + 2);
    for (let i = 0; i < text.length; ++i) p.HEAPU16[(units >> 1) + i] = text.charCodeAt(i);
    const outside = p._korvan_first_outside(units, text.length);
    p._free(units);
    return outside;
  }

  // The program's text at `pointer`, which it handed over to be freed.
  takeString(pointer) {
    const text = this.program.UTF8ToString(pointer);
    this.program._free(pointer);
    return text;
  }

  setTabOrder(names) {
    this.tabOrder = names;
    names.forEach((name, i) => {
      const entry = this.elements.get(name);
      if (entry) entry.target.tabIndex = i + 1;
    });
  }

  // Tab and Shift+Tab go round the tab order, past the controls that are no
  // tab stop in this view (the fields under the hex panel in the hex view)
  // and what is hidden or disabled.
  tabKey(e) {
    if (e.key !== 'Tab' || dialogOpen()) return;
    e.preventDefault();
    const stops = this.tabStops[this.elements.get('Panel3').element.hidden ? 'text' : 'hex'];
    const usable = name => {
      const {element, target} = this.elements.get(name);
      return stops.includes(name) && !element.hidden && !target.disabled && element.offsetParent !== null;
    };
    const next = nextInTabOrder(this.tabOrder, usable, document.activeElement && document.activeElement.id,
      e.shiftKey);
    if (next) this.elements.get(next).target.focus();
  }

  previewChanged() {
    this.previewDirty = true;
    this.drawPreview();
  }

  // The labels as a store would take them, on the displays of the text
  // view's picture, as the user types.
  drawPreview() {
    if (!this.program || !this.program.calledRun || !this.elements.has('Image_Text')) return;
    this.previewDirty = false;
    const lines = this.takeString(this.program._korvan_preview()).split('\n');
    drawPreview(this.elements.get('Image_Text').element, this.panel, lines);
  }

  // What the program asks of its window.
  setText(name, text) {
    this.elements.get(name).target.value = text;
    this.previewDirty = true;
  }
  text(name) { return this.elements.get(name).target.value; }
  setChecked(name, checked) {
    const {target, kind} = this.elements.get(name);
    if (kind === 'MenuItem') target.setAttribute('aria-checked', String(checked));
    else target.checked = checked;
  }
  checked(name) {
    const {target, kind} = this.elements.get(name);
    return kind === 'MenuItem' ? target.getAttribute('aria-checked') === 'true' : target.checked;
  }
  setShown(name, shown) {
    this.elements.get(name).element.hidden = !shown;
    this.previewDirty = true;
  }
  setEnabled(name, enabled) {
    const {target, kind} = this.elements.get(name);
    if (kind === 'MenuItem') target.setAttribute('aria-disabled', String(!enabled));
    else target.disabled = !enabled;
  }
  // A click's own selection is settled by the browser after its click
  // event (a press inside a selected text leaves the caret there on
  // release): selected again once it has, unless something was typed.
  selectAll(name) {
    const target = this.elements.get(name).target;
    target.select();
    const value = target.value;
    setTimeout(() => { if (document.activeElement === target && target.value === value) target.select(); }, 0);
  }
  focus(name) { this.elements.get(name).target.focus(); }
  // After a switch of view: where the focus fell to the page itself (a
  // field that went hidden had it), or stays on a field that the hex panel
  // now covers, it goes to `name`.
  focusIfLost(name) {
    const at = document.activeElement;
    const hexView = !this.elements.get('Panel3').element.hidden;
    if (!at || at === document.body || (hexView && this.flag(at.id, 'covered'))) this.focus(name);
  }
  setPorts(texts, selected) {
    const list = this.portList();
    list.replaceChildren(...texts.map(t => { const o = document.createElement('option'); o.textContent = t; return o; }));
    list.selectedIndex = selected;
  }
  selectedPort() { return this.portList().selectedIndex; }
  setBusy(busy) { document.body.classList.toggle('busy', busy); }
  setCaption(caption) {
    byId('caption').textContent = caption;
    document.title = caption;
  }
  end() {
    byId('Form01').hidden = true;
    byId('ended').hidden = false;
    document.body.dataset.ended = 'true';
    window.close();
  }
  ready() {
    this.prepare();
    const form = byId('Form01');
    form.inert = false;
    form.classList.remove('starting');
    const first = this.tabOrder.map(n => this.elements.get(n)).find(e => e && !e.element.hidden && !e.target.disabled);
    if (first && !dialogOpen()) first.target.focus();
    document.body.dataset.ready = 'true';
    performance.mark('korvan-ready');
    this.drawPreview();
  }
  gather(delay) {
    clearTimeout(this.gatherTimer);
    this.gatherTimer = setTimeout(() => this.run(() => this.call('korvan_port_notices', [], [])), delay);
  }
  later(window) {
    setTimeout(() => this.run(() => this.call('korvan_deliver', ['number'], [window])), 0);
  }

  // Boxes: one at a time, modal, in the order asked for.
  box(kind, caption, text) {
    this.boxes.push({kind, caption, text, buttons: ['OK']});
    this.nextBox();
  }
  async nextBox() {
    if (this.boxShowing || !this.boxes.length) return;
    this.boxShowing = true;
    // A file saved just before its box is in the user's hands first.
    await this.files.deliverSaves();
    const b = this.boxes.shift();
    await dialog(b.kind, b.caption, b.text, b.buttons);
    this.boxShowing = false;
    this.nextBox();
  }
  async askYesNo(caption, text) {
    return (await dialog('question', caption, text, ['&Yes', '&No'])) === 0;
  }
  // 0 Yes, 1 No, 2 Cancel (also Escape, the dialog's cancel).
  askYesNoCancel(caption, text) {
    return dialog('question', caption, text, ['&Yes', '&No', 'Cancel']);
  }
  openFile(title, extension) { return this.files.openFile(title, extension); }
  saveFile(title, name, extension) { return this.files.saveFile(title, name, extension); }
}

function byId(name) { return document.getElementById(name); }
