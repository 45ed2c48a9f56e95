// The web edition's size and start-up, for docs/performance.md: the site's
// files gzipped as a server sends them, and the time from navigation to the
// window ready (FormCreate done) in headless Chromium, beside a bare page
// that instantiates an empty WebAssembly module from the same server.
// Usage: node bench.js SITE RUNS; prints a Markdown section.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const {serve} = require('./serve');
const {Rig} = require('./rig');

const [site, runsText] = process.argv.slice(2);
const runs = Number(runsText || 9);

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

(async () => {
  // What a first visit transfers: every file but the service worker's own
  // copies, gzipped at the level servers use.
  const rows = [];
  let total = 0, totalRaw = 0;
  const walk = dir => fs.readdirSync(dir, {withFileTypes: true}).flatMap(e =>
    e.isDirectory() ? walk(path.join(dir, e.name)) : [path.join(dir, e.name)]);
  for (const file of walk(site).sort()) {
    const bytes = fs.readFileSync(file);
    const gz = zlib.gzipSync(bytes, {level: 6}).length;
    rows.push([path.relative(site, file), bytes.length, gz]);
    total += gz;
    totalRaw += bytes.length;
  }

  // A bare page: the smallest valid module, instantiated from the server.
  const bare = fs.mkdtempSync(path.join(os.tmpdir(), 'korvan-bare-'));
  fs.writeFileSync(path.join(bare, 'empty.wasm'), Buffer.from([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]));
  fs.writeFileSync(path.join(bare, 'index.html'), `<!DOCTYPE html><title>bare</title><script>
WebAssembly.instantiateStreaming(fetch('empty.wasm')).then(() => { performance.mark('korvan-ready');
document.body.dataset.ready = 'true'; });</script>`);

  const loadBefore = os.loadavg()[0];
  const rig = await Rig.launch();
  const bareServer = await serve(bare, 0);
  const bareUrl = `http://localhost:${bareServer.address().port}/`;
  const measure = async url => {
    const times = [];
    for (let i = 0; i < runs; ++i) {
      // A fresh context each time: nothing cached, no service worker yet.
      const context = await rig.browser.newContext();
      const page = await context.newPage();
      await page.addInitScript(() => {
        Navigator.prototype.requestMIDIAccess = () => Promise.resolve({outputs: new Map(), inputs: new Map()});
      });
      await page.goto(url);
      await page.waitForSelector('body[data-ready="true"]', {state: 'attached'});
      times.push(await page.evaluate(() => performance.getEntriesByName('korvan-ready')[0].startTime));
      await context.close();
    }
    return times;
  };
  // No port: the start-up box would wait for a click; dismiss it at once.
  const editor = [];
  const laidOut = []; // the window built from layout.js, still hidden
  const loaded = []; // the program compiled and instantiated, its runtime up
  for (let i = 0; i < runs; ++i) {
    const context = await rig.browser.newContext();
    const page = await context.newPage();
    await page.addInitScript(() => {
      const port = {id: 'p', name: 'Bench', state: 'connected', send() {}, open: async () => {}, close: async () => {}};
      Navigator.prototype.requestMIDIAccess = () => Promise.resolve({outputs: new Map([['p', port]]), inputs: new Map()});
    });
    await page.goto(rig.url);
    await page.waitForSelector('body[data-ready="true"]', {state: 'attached'});
    editor.push(await page.evaluate(() => performance.getEntriesByName('korvan-ready')[0].startTime));
    laidOut.push(await page.evaluate(() => performance.getEntriesByName('korvan-laid-out')[0].startTime));
    loaded.push(await page.evaluate(() => performance.getEntriesByName('korvan-runtime')[0].startTime));
    await context.close();
  }
  const floor = await measure(bareUrl);
  await rig.close();
  bareServer.close();
  fs.rmSync(bare, {recursive: true, force: true});

  const kb = n => (n / 1024).toFixed(1);
  const ms = n => n.toFixed(0);
  let out = '## The web edition: size and start-up\n\n';
  out += `The site as a first visit transfers it, each file gzipped (level 6): **${kb(total)} KB** in all `;
  out += `(${kb(totalRaw)} KB unpacked).\n\n| File | Bytes | Gzipped |\n|---|---:|---:|\n`;
  for (const [name, raw, gz] of rows) out += `| ${name} | ${raw} | ${gz} |\n`;
  out += `\nTime from navigation to the window ready (FormCreate done, one scripted port), `;
  out += `headless Chromium on this machine, a fresh profile each run, ${runs} runs, served from localhost:\n\n`;
  out += '| Page | Median | Fastest | Slowest |\n|---|---:|---:|---:|\n';
  out += `| the editor | ${ms(median(editor))} ms | ${ms(Math.min(...editor))} ms | ${ms(Math.max(...editor))} ms |\n`;
  out += `| the editor's window built from layout.js (hidden; the program still loading) | ${ms(median(laidOut))} ms | ${ms(Math.min(...laidOut))} ms | ${ms(Math.max(...laidOut))} ms |\n`;
  out += `| the editor's program up (instantiated, its runtime initialised; FormCreate not run) | ${ms(median(loaded))} ms | ${ms(Math.min(...loaded))} ms | ${ms(Math.max(...loaded))} ms |\n`;
  out += `| a bare page instantiating an empty module | ${ms(median(floor))} ms | ${ms(Math.min(...floor))} ms | ${ms(Math.max(...floor))} ms |\n`;
  out += `\nThe editor is ready in ${(median(editor) / median(floor)).toFixed(2)}× the bare page's time. `;
  out += `The machine's load average (1 minute) was ${loadBefore.toFixed(1)} before the runs and `;
  out += `${os.loadavg()[0].toFixed(1)} after, on ${os.cpus().length} cores: the figures vary from run to run `;
  out += 'by as much as the slowest column shows.\n';
  process.stdout.write(out);
})();
