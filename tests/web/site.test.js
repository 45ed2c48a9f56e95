// The site as the browser keeps it: each file downloaded once on a first
// visit, the kept copy served whatever the host answers, and a new build
// that waits for the user's reload instead of replacing the page under an
// edit.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {Rig, nextBox, ready, site} = require('./rig');
const {serve} = require('./serve');

let rig;
test.before(async () => { rig = await Rig.launch(); });
test.after(async () => { await rig.close(); });

// A page whose service worker keeps the site and controls the page.
async function keptPage(url) {
  const context = await rig.browser.newContext();
  const page = await rig.page(undefined, {context, url});
  await ready(page);
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.waitForFunction(() => !!navigator.serviceWorker.controller);
  return page;
}

test('a first visit downloads each file of the site once', async () => {
  rig.server.requests.clear();
  const page = await keptPage();
  const listed = (await (await fetch(rig.url + 'sw.js')).text()).match(/const FILES = '([^']*)'/)[1]
    .split(',').map(entry => entry.split(':')[0]);
  rig.server.requests.delete('/sw.js');
  // The page itself (its HTML, modules, style and program) once; the
  // manifest and the icons, which the browser fetches on its own when it
  // likes (it may do so beside the service worker's keeping them), at most
  // twice.
  const own = path => path === '/manifest.webmanifest' || path.startsWith('/icons/');
  const twice = [...rig.server.requests].filter(([file, count]) => count > (own(file) ? 2 : 1));
  assert.deepStrictEqual(twice, []);
  // Every file was kept, the page under its folder's address.
  const kept = await page.evaluate(async () => {
    const names = await caches.keys();
    const cache = await caches.open(names.find(n => n.startsWith('korvan-editor-')));
    return (await cache.keys()).map(r => new URL(r.url).pathname.slice(1));
  });
  assert.deepStrictEqual(kept.sort(), listed.map(n => (n === 'index.html' ? '' : n)).sort());
  await page.context().close();
});

test('the kept site opens whatever the host answers, and About names its build', async () => {
  const page = await keptPage();
  const build = fs.readFileSync(path.join(site, 'build.js'), 'utf8').match(/'([0-9a-f]{16})'/)[1];
  for (const failing of [503, 404, 500]) {
    rig.server.failing = failing;
    try {
      await page.reload();
      await ready(page);
      assert.strictEqual(await page.textContent('#caption'), 'Ostrel-midi Korvan Text Editor  V1.0a', String(failing));
    } finally {
      rig.server.failing = 0;
    }
  }
  await page.click('#MHelp');
  await page.click('#About1');
  const about = await nextBox(page);
  assert.match(about.text, new RegExp(`\\nBuild ${build}$`));
  await about.press('OK');
  await page.context().close();
});

test('a new build waits for the user\'s reload, never mixing files with the one in use', async () => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'korvan-site-'));
  fs.cpSync(site, folder, {recursive: true});
  const server = await serve(folder, 0);
  try {
    const url = `http://localhost:${server.address().port}/`;
    const page = await keptPage(url);
    await page.click('#Lbl1');
    await page.keyboard.type('Volume');
    // The host gets a new build: a changed style sheet and the service
    // worker that lists it.
    const styleV1 = fs.readFileSync(path.join(folder, 'style.css'), 'utf8');
    const styleV2 = styleV1 + '\n/* the next build */\n';
    fs.writeFileSync(path.join(folder, 'style.css'), styleV2);
    const hash = require('crypto').createHash('sha256').update(styleV2).digest('hex');
    const worker = fs.readFileSync(path.join(folder, 'sw.js'), 'utf8')
      .replace(/korvan-editor-[0-9a-f]{16}/, 'korvan-editor-0123456789abcdef')
      .replace(/style\.css:[0-9a-f]{64}/, `style.css:${hash}`);
    fs.writeFileSync(path.join(folder, 'sw.js'), worker);
    await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());
    await page.waitForSelector('#update:not([hidden])');
    assert.match(await page.textContent('#update'), /A new version is ready \u2014 reload to use it/);
    // Until then the page keeps its own build's files, and its edit.
    assert.strictEqual(await page.evaluate(async () => (await fetch('style.css')).text()), styleV1);
    assert.strictEqual(await page.inputValue('#Lbl1'), 'Volume');
    // The user chooses: asked about the unsaved lines first, then the new
    // build's files.
    page.on('dialog', dialog => dialog.accept());
    await page.click('#update button');
    await page.waitForFunction(() => !document.getElementById('Lbl1') || document.getElementById('Lbl1').value === '');
    await ready(page);
    assert.strictEqual(await page.evaluate(async () => (await fetch('style.css')).text()), styleV2);
    assert.strictEqual(await page.isHidden('#update'), true);
    await page.context().close();
  } finally {
    server.close();
    fs.rmSync(folder, {recursive: true, force: true});
  }
});
