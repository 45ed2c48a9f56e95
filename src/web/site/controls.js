// The window's controls from the layout table: each an element whose id is
// its name, placed and drawn in its look, its events passed to the program
// through the page's handlers.
import {Focus, Kind, Look} from './layout.js';

export function rgb(c) { return `rgb(${c[0]},${c[1]},${c[2]})`; }

// The CSS font of `look` in the looks table `looks`.
export function font(looks, look) {
  const f = looks.fonts[look] || looks.fonts[Look.WindowFont];
  const families = f.families.map(n => /^[a-z-]+$/.test(n) ? n : `"${n}"`).join(', ');
  return `${f.bold ? 'bold ' : ''}${f.size}px ${families}`;
}

function applyLook(element, look, looks) {
  const s = element.style;
  const style = looks.styles[look];
  if (look !== Look.WindowFont && looks.fonts[look]) s.font = font(looks, look);
  if (style.blackText) s.color = '#000';
  if (style.fill === 'fixed') s.background = rgb(style.colour);
  // A raised bevel on the button face, or lightened from a fill of its own.
  if (style.bevel === 'raised') element.classList.add(style.fill === 'fixed' ? 'panel-hex' : 'panel-raised');
  else if (style.bevel === 'sunken') element.classList.add('mdi');
  if (look === Look.PicturePanel) s.overflow = 'hidden';
}

// Two arrows that take no focus; a held arrow repeats after the first
// delay at the repeat interval while the pointer stays over it, and fires
// once more on release over it.
function spinButton(name, page) {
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
      if (over) page.fire(name, kind);
      timer = setTimeout(tick, page.spin.interval);
    };
    // Pointer events: a mouse, a pen or a finger. A finger is not held to
    // the arrow, so that sliding off it stops the repeat as with a mouse.
    arrow.addEventListener('pointerdown', e => {
      if (e.button !== 0) return;
      e.preventDefault();
      if (arrow.hasPointerCapture(e.pointerId)) arrow.releasePointerCapture(e.pointerId);
      pressed = over = true;
      arrow.classList.add('pressed');
      timer = setTimeout(tick, page.spin.first);
    });
    arrow.addEventListener('pointerleave', () => { over = false; arrow.classList.remove('pressed'); });
    arrow.addEventListener('pointerenter', () => { over = true; if (pressed) arrow.classList.add('pressed'); });
    arrow.addEventListener('contextmenu', e => e.preventDefault());
    const release = fire => {
      if (!pressed) return;
      pressed = false;
      clearTimeout(timer);
      arrow.classList.remove('pressed');
      if (fire && over) page.fire(name, kind);
    };
    document.addEventListener('pointerup', () => release(true));
    document.addEventListener('pointercancel', () => release(false));
    box.append(arrow);
  }
  return box;
}

function bindEvents(name, kind, target, page) {
  if (kind === Kind.Edit) {
    target.addEventListener('focusout', e => {
      // Only a move of the focus to another control of the window counts:
      // not another program, a box or a file dialog taking it.
      const to = e.relatedTarget;
      if (!to || !page.client.contains(to)) return;
      page.fire(name, 'leave');
    });
    target.addEventListener('click', () => page.fire(name, 'click'));
    target.addEventListener('keydown', e => {
      // A key of the window's (Ctrl+Return) is the window's, not the field's.
      if (page.keyBinding(e)) return;
      if (e.key === 'Enter') { e.preventDefault(); page.fire(name, 'enter'); }
      // The spin button's arrows, the field stored first (by the handler).
      else if ((e.key === 'PageDown' || e.key === 'PageUp') && !e.ctrlKey && !e.altKey && !e.metaKey) {
        const step = e.key === 'PageDown' ? 'pageDown' : 'pageUp';
        if (!page.flag(name, step)) return;
        e.preventDefault();
        page.fire(name, step);
      }
    });
    target.addEventListener('beforeinput', e => { if (page.flag(name, 'windows1252')) page.refuseOutside1252(target, e); });
    target.addEventListener('input', () => { if (page.flag(name, 'preview')) page.previewChanged(); });
  } else if (kind === Kind.Button) {
    target.addEventListener('click', () => page.fire(name, 'click'));
  } else if (kind === Kind.CheckBox || kind === Kind.ComboBox) {
    target.addEventListener('change', () => page.fire(name, 'change'));
  }
}

// Makes the control of the layout row `c` inside its parent (or the
// window's client area) and returns {element, target, kind}: target is
// what takes the focus and the value (a check box's input).
export function makeControl(c, page) {
  const {name, kind, x, y, width, height, look, text, maxLength, focus, shown, hint, picture, accessName,
    accessDescription} = c;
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
    element.setAttribute('role', 'img');
    element.dataset.picture = picture;
    break;
  case Kind.SpinButton:
    element = spinButton(name, page);
    break;
  default:
    element = document.createElement('div');
    if (kind === Kind.Label) element.textContent = text;
  }
  element.classList.add('control');
  if (kind !== Kind.CheckBox) element.id = name;
  else element.id = name + '-box';
  Object.assign(element.style, {left: x + 'px', top: y + 'px', width: width + 'px', height: height + 'px'});
  applyLook(element, look, page.looks);
  if (hint) element.title = hint;
  if (!shown) element.hidden = true;
  const target = kind === Kind.CheckBox ? element.querySelector('input') : element;
  // A control that can take the focus by its nature (a field, a button, a
  // list); a tabindex on any other element would make it focusable.
  const focusable = target.matches('input, button, select, textarea');
  if (focus === Focus.None) {
    // Takes no focus: a click on it leaves the focus where it is (a
    // control on it takes the focus as ever).
    element.addEventListener('mousedown', e => { if (e.target === element) e.preventDefault(); });
    if (focusable) target.tabIndex = -1;
  } else if (focus === Focus.Click && focusable) {
    target.tabIndex = -1;
  }
  // What a screen reader says of it, from the access table; a panel or a
  // label says nothing of its own beyond its text.
  if (focusable || kind === Kind.Image || kind === Kind.SpinButton) {
    if (accessName) target.setAttribute('aria-label', accessName);
    else if (kind === Kind.Image) target.setAttribute('aria-hidden', 'true');
    if (accessDescription) target.setAttribute('aria-description', accessDescription);
  }
  if (kind === Kind.SpinButton) target.setAttribute('role', 'group');
  bindEvents(name, kind, target, page);
  return {element, target, kind};
}
