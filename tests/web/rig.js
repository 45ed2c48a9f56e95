// What the end-to-end tests share: the site served from a private port,
// Debian's Chromium found on PATH and driven headless by playwright-core,
// and a scripted MIDIAccess put into the page before any of its scripts
// runs, which records every message sent and lets a test add and remove
// ports, also one that goes away in the middle of a send.
'use strict';
const {execFileSync} = require('child_process');
const path = require('path');
const {chromium} = require('playwright-core');
const {serve} = require('./serve');

const root = path.resolve(__dirname, '../..');
const site = process.env.KORVAN_WEB_SITE || path.join(root, 'build-web/site');

function chromiumPath() {
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim();
    } catch (e) { /* next */ }
  }
  throw new Error('no chromium on PATH (Debian package chromium)');
}

// The page's MIDI, as the test scripts it: `mode` is 'ports' (the given
// ports), 'pending' (the given ports once the test calls
// window.__answerMidi(), as a user who takes a while to answer the
// permission prompt), 'refused' (the user said no), 'addon' (Firefox's
// site permission add-on declined), 'nosystem' (no MIDI on the machine),
// 'unsupported' (no Web MIDI in this browser) or 'insecure' (a page over
// plain http, where the browser offers no Web MIDI).
function scriptedMidi({mode, ports}) {
  const sent = [];
  window.__sent = sent;
  if (mode === 'unsupported' || mode === 'insecure') {
    delete Navigator.prototype.requestMIDIAccess;
    if (mode === 'insecure') Object.defineProperty(window, 'isSecureContext', {get: () => false});
    return;
  }
  const outputs = new Map();
  const listeners = [];
  const access = {
    outputs,
    inputs: new Map(),
    sysexEnabled: true,
    onstatechange: null,
  };
  const change = port => {
    if (access.onstatechange) access.onstatechange({port});
  };
  let serial = 0;
  const addPort = name => {
    const id = 'out-' + (++serial);
    const port = {
      id, name, type: 'output', manufacturer: 'scripted', state: 'connected', connection: 'closed',
      open() { this.connection = 'open'; return Promise.resolve(this); },
      close() { this.connection = 'closed'; return Promise.resolve(this); },
      send(bytes) {
        if (this.state === 'disconnected') throw new DOMException('port gone', 'InvalidStateError');
        // A port scripted to go away once it has taken so many messages.
        if (this.takesOnly !== undefined && this.taken === this.takesOnly) {
          this.state = 'disconnected';
          outputs.delete(id);
          setTimeout(() => change(this), 0);
          throw new DOMException('port gone', 'InvalidStateError');
        }
        this.taken = (this.taken || 0) + 1;
        sent.push({port: this.name, bytes: Array.from(bytes)});
      },
    };
    outputs.set(id, port);
    change(port);
    return id;
  };
  const removePort = name => {
    for (const [id, port] of outputs) {
      if (port.name === name) {
        port.state = 'disconnected';
        outputs.delete(id);
        change(port);
        return;
      }
    }
  };
  // The port of that name takes `count` more messages, then goes away.
  const loseAfter = (name, count) => {
    for (const port of outputs.values()) {
      if (port.name === name) port.takesOnly = (port.taken || 0) + count;
    }
  };
  window.__midi = {addPort, removePort, loseAfter, listeners};
  window.__midiAccessOutputs = () => outputs.values();
  for (const name of ports || []) addPort(name);
  Navigator.prototype.requestMIDIAccess = function (options) {
    window.__midiOptions = options;
    if (mode === 'refused') return Promise.reject(new DOMException('Permission denied', 'NotAllowedError'));
    if (mode === 'nosystem') return Promise.reject(new DOMException('Platform dependent initialization failed.', 'NotSupportedError'));
    if (mode === 'addon') return Promise.reject(new DOMException('WebMIDI requires a site permission add-on to activate', 'SecurityError'));
    if (mode === 'pending') return new Promise(resolve => { window.__answerMidi = () => resolve(access); });
    return Promise.resolve(access);
  };
}

class Rig {
  // `folder`: what is served, the site unless given.
  static async launch(folder = site) {
    const rig = new Rig();
    rig.server = await serve(folder, 0);
    rig.url = `http://localhost:${rig.server.address().port}/`;
    rig.browser = await chromium.launch({executablePath: chromiumPath(), headless: true,
      args: ['--no-sandbox']});
    return rig;
  }

  // A page in a fresh context (its own storage) with the MIDI scripted;
  // `options.prepare(page)` runs before the page is opened (routes, init
  // scripts); `options.url` opens another server's site.
  async page(midi = {mode: 'ports', ports: ['Scripted Out A']}, options = {}) {
    const context = options.context || await this.browser.newContext({acceptDownloads: true,
      viewport: {width: 840, height: 560}});
    const page = await context.newPage();
    page.boxes = [];
    page.on('pageerror', error => { page.lastError = error; });
    if (!options.keepPickers) {
      await page.addInitScript(() => {
        delete window.showOpenFilePicker;
        delete window.showSaveFilePicker;
      });
    }
    await page.addInitScript(scriptedMidi, midi);
    if (options.prepare) await options.prepare(page);
    await page.goto(options.url || this.url);
    return page;
  }

  async close() {
    await this.browser.close();
    this.server.close();
  }
}

// Waits for the next box, and gives its caption, text and buttons.
async function nextBox(page) {
  const box = await page.waitForSelector('dialog[role="alertdialog"][open]');
  return {
    caption: await (await box.$('h2')).textContent(),
    text: await (await box.$('p')).textContent(),
    buttons: await box.$$eval('button', b => b.map(x => x.textContent)),
    async press(caption) {
      for (const button of await box.$$('button')) {
        if ((await button.textContent()) === caption) { await button.click(); break; }
      }
      await box.waitForElementState('hidden');
    },
  };
}

async function ready(page) {
  await page.waitForSelector('body[data-ready="true"]');
}

module.exports = {Rig, nextBox, ready, root, site};
