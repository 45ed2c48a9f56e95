// A button and a menu item added to the window's tables alone (the site's
// second program and layout.js, in site-added/, over tests/window/AddedRows.h):
// the page carries both, each runs the handler of its binding row, and the
// item's key stands beside its caption and chooses it.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const {Rig, nextBox, ready, site} = require('./rig');

const added = process.env.KORVAN_WEB_SITE_ADDED || path.join(path.dirname(site), 'site-added');
const served = ['layout.js', 'korvan-editor.js', 'korvan-editor.wasm'];
const types = {'.js': 'text/javascript; charset=utf-8', '.wasm': 'application/wasm'};

// The site's own files, but the program and the layout from site-added/.
async function withAddedRows(page) {
  await page.route(url => served.includes(path.basename(url.pathname)), route => {
    const file = path.basename(new URL(route.request().url()).pathname);
    route.fulfill({body: fs.readFileSync(path.join(added, file)),
      contentType: types[path.extname(file)]});
  });
}

let rig;
test.before(async () => { rig = await Rig.launch(); });
test.after(async () => { await rig.close(); });

test('rows added to the tables alone reach the page and run their handlers', async () => {
  const page = await rig.page(undefined, {prepare: withAddedRows});
  await ready(page);
  const button = page.locator('#Added1');
  assert.strictEqual(await button.count(), 1);
  assert.strictEqual(await button.textContent(), 'Added');
  const place = await page.$eval('#Added1', e => [e.style.left, e.style.top, e.style.width]);
  assert.deepStrictEqual(place, ['688px', '416px', '93px']);

  // The button shows and hides the help, as Help does.
  await button.click();
  await page.waitForSelector('#Memo1:not([hidden])');
  assert.strictEqual(await page.getAttribute('#Help1', 'aria-checked'), 'true');
  await button.click();
  await page.waitForSelector('#Memo1', {state: 'hidden'});

  // The item sits at the end of the Help menu, its key beside it, and shows About.
  await page.click('#MHelp');
  assert.strictEqual(await page.textContent('#AddedItem1 .menu-shortcut'), 'Ctrl+B');
  await page.click('#AddedItem1');
  const about = await nextBox(page);
  assert.strictEqual(about.text.split('\n')[0], 'Ostrel-midi Korvan Text Editor  V1.0a');
  await about.press('OK');
  await page.keyboard.press('Control+b');
  const again = await nextBox(page);
  assert.strictEqual(again.caption, 'Information');
  await again.press('OK');
  assert.strictEqual(page.lastError, undefined);
  await page.context().close();
});

test('the site\'s own program and layout carry no added row', async () => {
  const page = await rig.page();
  await ready(page);
  assert.strictEqual(await page.locator('#Added1, #AddedItem1').count(), 0);
  await page.context().close();
});
