// The web edition's start: the MIDI access is asked for at once, while the
// program's code is fetched and compiled beside it and the window is laid
// out from layout.js and shown; the program starts once all three are
// there, since the port component counts the ports when it is made.
import createProgram from './korvan-editor.js';
import layout from './layout.js';
import {midi} from './webmidi.js';
import {Page} from './page.js';
import {build} from './build.js';

if (typeof WebAssembly !== 'object') throw new Error('this browser has no WebAssembly');

const midiSettled = midi.request();
const page = new Page(build);
page.layout(layout);
page.showStarting(midi.pending);
document.addEventListener('keydown', e => page.keydown(e));
document.addEventListener('keyup', e => page.menu.keyup(e));
document.addEventListener('mousedown', e => {
  if (page.menu.openTitle && !e.target.closest('.menubar')) page.menu.leave();
});

// A window wider than the screen is scaled to fit it.
page.fitToScreen();
window.addEventListener('resize', () => {
  page.fitToScreen();
  if (window.devicePixelRatio !== page.drawnRatio) page.redrawPictures();
});

// Other tabs of the editor in this browser: each says so when it starts,
// and one that picks a port (the port remembered for every tab) says that
// too, so that neither undoes the other's choice without a word.
if (typeof BroadcastChannel === 'function') {
  const tabs = new BroadcastChannel('korvan-editor');
  tabs.onmessage = e => {
    if (e.data === 'opened') tabs.postMessage('open');
    if (e.data === 'opened' || e.data === 'open') page.noteOtherTab();
  };
  tabs.postMessage('opened');
}
window.addEventListener('storage', e => {
  if (e.key === 'korvan.port' && e.newValue) page.portChosenElsewhere(e.newValue);
});

// The pictures follow the screen's pixel ratio: drawn again when it
// changes (a zoom, the window moved to another screen), as the browser
// tells through the resolution query or a resize.
(function followPixelRatio() {
  const query = matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`);
  query.addEventListener('change', () => { page.redrawPictures(); followPixelRatio(); }, {once: true});
})();

midiSettled.then(() => {
  midi.onchange = () => page.run(() => page.call('korvan_midi_ports_changed', [], []));
});

// Leaving the page (a reload, a closed tab, another address) with unsaved
// lines: the browser asks first, as Exit asks in the window.
window.addEventListener('beforeunload', e => {
  if (!page.unsaved()) return;
  e.preventDefault();
  e.returnValue = '';
});

// The program's code is fetched and compiled from the start (the page
// preloads it); compiled as it arrives where the server says
// application/wasm.
const programCompiled = fetch('korvan-editor.wasm', {credentials: 'same-origin'}).then(response => {
  if (!response.ok) throw new Error(`korvan-editor.wasm: ${response.status} ${response.statusText}`);
  if ((response.headers.get('Content-Type') || '').startsWith('application/wasm')) return WebAssembly.compileStreaming(response);
  return response.arrayBuffer().then(bytes => WebAssembly.compile(bytes));
});

createProgram({
  page,
  midi,
  instantiateWasm(imports, receive) {
    page.prepare();
    // A failure here is the page's to show (index.html says what failed).
    programCompiled.then(module => WebAssembly.instantiate(module, imports).then(instance => receive(instance, module)));
    return {};
  },
  onRuntimeInitialized() {
    performance.mark('korvan-runtime');
  },
}).then(async program => {
  page.attach(program);
  await midiSettled;
  page.run(() => page.call('korvan_start', ['string'], [midi.failure]));
});

// The site is kept by the service worker (sw.js). A new build, once the
// browser has fetched it whole beside this one, waits: the page says that
// it is ready, and the user chooses when to reload into it.
if ('serviceWorker' in navigator && location.protocol !== 'file:') {
  window.addEventListener('load', () => {
    navigator.serviceWorker.register('sw.js').then(registration => {
      const offer = worker => {
        if (worker && navigator.serviceWorker.controller) page.offerNewVersion(() => worker.postMessage('activate'));
      };
      offer(registration.waiting);
      registration.addEventListener('updatefound', () => {
        const worker = registration.installing;
        worker.addEventListener('statechange', () => { if (worker.state === 'installed') offer(worker); });
      });
    }).catch(() => {});
    let reloading = false;
    navigator.serviceWorker.addEventListener('controllerchange', () => {
      if (page.newVersionChosen && !reloading) {
        reloading = true;
        location.reload();
      }
    });
  });
}
