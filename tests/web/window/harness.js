// Runs the shared window suite (tst_window_web, WebWindowDriver.cpp) on the
// site's own page: for each scenario the site's markup (index.html) and a
// new Page (page.js) laid out from the tables the program holds, wired to the document
// as main.js wires it. The user's mouse and keyboard are the browser's, on
// the node side (window.korvanUser, exposed by tests/web/window.test.js).
// GoogleTest's output goes to the console; the end is marked on <html>
// (data-suite: the number of failed scenarios).
import createSuite from './tst_window_web.js';
import {Page} from '../site/page.js';
import {build} from '../site/build.js';

const markup = new DOMParser().parseFromString(await (await fetch('../site/index.html')).text(), 'text/html');
const siteBody = [...markup.body.children].filter(e => e.tagName !== 'SCRIPT' && e.tagName !== 'NOSCRIPT');

let page = null;
const user = (...args) => window.korvanUser(...args);

document.addEventListener('keydown', e => page && page.keydown(e));
document.addEventListener('keyup', e => page && page.menu.keyup(e));
document.addEventListener('mousedown', e => {
  if (page && page.menu.openTitle && !e.target.closest('.menubar')) page.menu.leave();
});

// The page's calls into the program (page.call), made at once. The editor
// awaits them (a handler there may wait for a file dialog); here the
// suite's own prompts never wait, and the suite itself is what sleeps
// while the page runs, so a call cannot be awaited the editor's way.
function programFor(owner, program) {
  const adapter = Object.create(program);
  const encoder = new TextEncoder();
  adapter.ccall = (name, returnType, types, args) => {
    if (owner !== page) return Promise.resolve(0);
    const strings = [];
    const values = args.map((value, i) => {
      if (types[i] !== 'string') return value;
      const bytes = encoder.encode(String(value));
      const at = program._malloc(bytes.length + 1);
      program.HEAPU8.set(bytes, at);
      program.HEAPU8[at + bytes.length] = 0;
      strings.push(at);
      return at;
    });
    try {
      return Promise.resolve(program['_' + name](...values));
    } finally {
      for (const at of strings) program._free(at);
    }
  };
  return adapter;
}

// The place of the element `id` on the screen: its middle, or `x`, `y`
// from its top left; null when it is not there to be clicked.
function placeOf(id, x, y) {
  const element = document.getElementById(id);
  if (!element || !element.checkVisibility()) return null;
  element.scrollIntoView({block: 'nearest', inline: 'nearest'});
  const r = element.getBoundingClientRect();
  return x < 0 ? {x: r.left + r.width / 2, y: r.top + r.height / 2} : {x: r.left + x, y: r.top + y};
}

async function quiet() {
  for (let chain = null; chain !== page.chain;) {
    chain = page.chain;
    await chain;
  }
}

const harness = {
  // `tables`: layout.js's text, from the tables that the program holds.
  async newPage(tables) {
    const url = URL.createObjectURL(new Blob([tables], {type: 'text/javascript'}));
    const {default: layout} = await import(url);
    URL.revokeObjectURL(url);
    document.body.replaceChildren(...siteBody.map(e => e.cloneNode(true)));
    for (const key of Object.keys(document.body.dataset)) delete document.body.dataset[key];
    document.body.className = '';
    page = new Page(build);
    page.layout(layout);
    page.showStarting(false);
    page.attach(programFor(page, suite));
    suite.page = page;
  },
  retirePage() {
    if (!page) return;
    clearTimeout(page.gatherTimer);
    page = null;
  },
  async click(id, x, y) {
    const at = placeOf(id, x, y);
    if (!at) return false;
    // What the click reaches there: the element or something inside it.
    const hit = document.elementFromPoint(at.x, at.y);
    if (!hit || !(hit === document.getElementById(id) || document.getElementById(id).contains(hit))) return false;
    await user('click', at.x, at.y);
    // What the page leaves for right after the browser's own handling of
    // the click (a task later) is done before the user's next step: no
    // user is quicker than that.
    await new Promise(resolve => setTimeout(resolve, 0));
    return true;
  },
  press: key => user('press', key),
  insert: text => user('insert', text),
  quiet,
  // The hidden windows' deliveries and the timers that are due (zero-delay
  // calls first, as the browser runs them), until nothing new comes.
  async settle() {
    for (let round = 0; round < 50; ++round) {
      const before = page.chain;
      await new Promise(resolve => setTimeout(resolve, 0));
      await quiet();
      if (page.chain === before) break;
    }
  },
  query(what, name) {
    const entry = page.elements.get(name);
    switch (what) {
    case 'kind': return entry && entry.target.matches('input[type="text"], textarea') ? 'field' : 'other';
    case 'menuOf': {
      const title = entry && entry.kind === 'MenuItem' ? entry.target.closest('.menu-title') : null;
      return title ? title.id : '';
    }
    case 'text': return entry ? entry.target.value : '';
    case 'entries': return [...page.elements.get('cmbOutput').target.options].map(o => o.text).join('\n');
    case 'selected': return page.elements.get('cmbOutput').target.selectedIndex;
    case 'shown': return entry ? entry.element.checkVisibility() : 'none';
    case 'enabled':
      if (!entry) return 'none';
      return entry.kind === 'MenuItem' ? entry.target.getAttribute('aria-disabled') !== 'true' : !entry.target.disabled;
    case 'checked':
      if (!entry) return 'none';
      return entry.kind === 'MenuItem' ? entry.target.getAttribute('aria-checked') === 'true' : entry.target.checked;
    case 'focus': {
      const focused = document.activeElement;
      return focused && focused !== document.body ? focused.id : '';
    }
    case 'caption': return document.getElementById('caption').textContent;
    case 'ended': return document.body.dataset.ended === 'true';
    default: throw new Error('no query ' + what);
    }
  },
  done(failed) { document.documentElement.dataset.suite = String(failed); },
};

const suite = await createSuite({
  harness,
  noInitialRun: true,
  print: text => console.log(text),
  printErr: text => console.error(text),
});
suite.callMain(new URLSearchParams(location.search).getAll('arg'));
