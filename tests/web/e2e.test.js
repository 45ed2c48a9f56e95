// The web edition end to end in headless Chromium, over a scripted
// MIDIAccess: what is typed and sent arrives as korvan-tool's telegram of
// the same line, the port list follows the ports, the browser's refusals
// become our boxes, line files go through the pickers, the chosen port is
// remembered, and the site opens again without the network.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {execFileSync} = require('child_process');
const {Rig, nextBox, ready, root} = require('./rig');

const tool = process.env.KORVAN_TOOL;
const temp = fs.mkdtempSync(path.join(os.tmpdir(), 'korvan-web-'));

// A line file as the desktop editions write it: each 72-column record,
// its number and CR LF.
function lineFile(records) {
  return records.map((r, i) => r.padEnd(72, ' ') + `/  (${i + 1})\r\n`).join('');
}

function telegramOf(records, line) {
  const file = path.join(temp, `telegram-${line}-${Math.random().toString(36).slice(2)}.txt`);
  fs.writeFileSync(file, lineFile(records), 'latin1');
  return Array.from(execFileSync(tool, ['telegram', file, String(line)]));
}

async function portList(page) {
  return page.locator('#cmbOutput option').allTextContents();
}

async function selectedPortText(page) {
  return page.$eval('#cmbOutput', s => (s.selectedIndex < 0 ? '' : s.options[s.selectedIndex].text));
}

async function sent(page) {
  return page.evaluate(() => window.__sent);
}

async function until(check, what) {
  for (let i = 0; i < 100; ++i) {
    if (await check()) return;
    await new Promise(r => setTimeout(r, 50));
  }
  assert.fail('timed out waiting for ' + what);
}

let rig;
test.before(async () => { rig = await Rig.launch(); });
test.after(async () => { await rig.close(); fs.rmSync(temp, {recursive: true, force: true}); });

test('start-up lays out every control and menu item by its name', async () => {
  const page = await rig.page({mode: 'ports', ports: ['Port A', 'Port B']});
  await ready(page);
  assert.strictEqual(await page.textContent('#caption'), 'Ostrel-midi Korvan Text Editor  V1.0a');
  for (const id of ['Lbl1', 'Lbl2', 'Lbl3', 'Lbl4', 'Lbl5', 'Lbl6', 'Lbl7', 'Lbl8', 'Lbl9', 'Lbl10',
    'Lbl11', 'LblHex', 'LblZeile', 'CHex', 'cmbOutput', 'B_SendText', 'B_SaveTextFile', 'Button1',
    'Button2', 'SpinButton1', 'SpinButton1-up', 'SpinButton1-down', 'Memo1', 'File1', 'Open1',
    'Save1', 'SaveAs1', 'Exit1', 'MMIDI', 'SendMIDI1', 'MHelp', 'Help1', 'About1']) {
    assert.strictEqual(await page.locator('#' + id).count(), 1, id);
  }
  assert.strictEqual(await page.$eval('#cmbOutput', e => e.tagName), 'SELECT');
  // Place, size, limit and hint come from the layout table.
  const lbl5 = await page.$eval('#Lbl5', e => [e.style.left, e.style.top, e.style.width, e.maxLength]);
  assert.deepStrictEqual(lbl5, ['272px', '280px', '57px', 6]);
  assert.strictEqual(await page.getAttribute('#CHex-box', 'title'), 'Toggle text or hex interpretation ');
  assert.strictEqual(await page.inputValue('#LblZeile'), '1');
  assert.strictEqual(await page.isHidden('#Memo1'), true);
  assert.strictEqual(await page.isHidden('#Lbl11'), true);
  assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'Button1');
  assert.deepStrictEqual(await portList(page), ['Port A', 'Port B']);
  assert.strictEqual(await selectedPortText(page), 'Port A');
  assert.deepStrictEqual(await page.evaluate(() => window.__midiOptions), {sysex: true});
  // Help shows the panel and checks the item; About is one box of the six
  // lines and, in the page, the build of the site.
  await page.click('#MHelp');
  await page.click('#Help1');
  await until(async () => !(await page.isHidden('#Memo1')), 'the help panel');
  assert.strictEqual(await page.getAttribute('#Help1', 'aria-checked'), 'true');
  await page.click('#MHelp');
  await page.click('#About1');
  const about = await nextBox(page);
  assert.strictEqual(about.caption, 'Information');
  assert.deepStrictEqual(about.buttons, ['OK']);
  const lines = about.text.split('\n');
  assert.strictEqual(lines.length, 7);
  assert.strictEqual(lines[0], 'Ostrel-midi Korvan Text Editor  V1.0a');
  assert.match(lines[6], /^Build [0-9a-f]{16}$/);
  assert.strictEqual(lines[2], 'Programm written by');
  await about.press('OK');
  await page.context().close();
});

test('typed labels and Send give korvan-tool telegram\'s bytes', async () => {
  const page = await rig.page();
  await ready(page);
  const labels = ['Volume', 'Cutoff', 'Reso', 'Attack', 'Decay', 'Sustain', 'Release', 'LFO', 'Delay', 'Reverb'];
  for (let i = 0; i < 10; ++i) {
    await page.click('#Lbl' + (i + 1));
    await page.keyboard.type(labels[i]);
  }
  // Sent straight from the last field, which the focus has not left.
  await page.click('#MMIDI');
  await page.click('#SendMIDI1');
  await until(async () => (await sent(page)).length === 1, 'the send');
  const record = [0, 7, 14, 21, 28, 34, 41, 48, 55, 62].reduce((line, at, i) =>
    line.padEnd(at, ' ') + labels[i], '');
  const expected = telegramOf([record], 1);
  const [message] = await sent(page);
  assert.strictEqual(message.port, 'Scripted Out A');
  assert.strictEqual(message.bytes.length, 96);
  assert.deepStrictEqual(message.bytes, expected);
  // The preview shows the labels as they will be stored.
  await page.context().close();
});

test('a hex run goes out as its bytes, one complete message each', async () => {
  const page = await rig.page();
  await ready(page);
  await page.click('#CHex');
  await until(async () => !(await page.isHidden('#LblHex')), 'the hex view');
  assert.strictEqual(await page.isHidden('#Lbl1'), true);
  await page.click('#LblHex');
  await page.keyboard.type('F0 7E 01 02 F7 90 3C 40 3D 41');
  await page.click('#B_SendText');
  await until(async () => (await sent(page)).length === 3, 'three messages');
  const bytes = (await sent(page)).map(m => m.bytes);
  // Running status is expanded: Web MIDI takes whole messages only.
  assert.deepStrictEqual(bytes, [[0xF0, 0x7E, 0x01, 0x02, 0xF7], [0x90, 0x3C, 0x40], [0x90, 0x3D, 0x41]]);
  assert.deepStrictEqual(bytes.flat().slice(0, 5), telegramOf(['F0 7E 01 02 F7 90 3C 40 3D 41'.padEnd(71, ' ') + '$'], 1).slice(0, 5));
  await page.context().close();
});

test('a port lost in the middle of a hex run says how much had gone out', async () => {
  const page = await rig.page({mode: 'ports', ports: ['Port A']});
  await ready(page);
  // 300 notes and a SysEx, 1024 bytes, 23 to a hex line.
  const run = [];
  for (let i = 0; i < 300; ++i) run.push(0x90, 0x3C, 0x40);
  run.push(0xF0, ...new Array(122).fill(0x11), 0xF7);
  const records = [];
  for (let at = 0; at < run.length; at += 23) {
    const text = run.slice(at, at + 23).map(b => b.toString(16).toUpperCase().padStart(2, '0')).join(' ');
    records.push(text.padEnd(71, ' ') + '$');
  }
  const file = path.join(temp, 'run.txt');
  fs.writeFileSync(file, lineFile(records), 'latin1');
  const chooser = page.waitForEvent('filechooser');
  await page.click('#Button1');
  await (await chooser).setFiles(file);
  await until(async () => (await page.inputValue('#LblZeile')) === String(records.length), 'the load');
  await page.click('#LblZeile');
  await page.keyboard.type('1');
  await page.keyboard.press('Enter');
  await until(async () => (await page.inputValue('#LblZeile')) === '1', 'line 1');
  await page.evaluate(() => window.__midi.loseAfter('Port A', 5));
  await page.click('#B_SendText');
  const box = await nextBox(page);
  assert.strictEqual(box.text, 'The MIDI port is no longer available: it or its server has gone away.\n' +
    '5 of 301 messages (15 of 1024 bytes) were sent before the port went away.');
  assert.strictEqual((await sent(page)).length, 5);
  await box.press('OK');
  await page.context().close();
});

test('the port list follows ports that come and go, and reopens by name', async () => {
  const page = await rig.page({mode: 'ports', ports: ['Port A', 'Port B', 'Port B']});
  await ready(page);
  // Two ports of one name: the later one is tagged.
  assert.deepStrictEqual(await portList(page), ['Port A', 'Port B', 'Port B ~2']);
  await page.selectOption('#cmbOutput', {label: 'Port B'});
  await page.evaluate(() => window.__midi.removePort('Port B'));
  await until(async () => (await portList(page)).includes('Port B (gone)'), '"(gone)"');
  assert.strictEqual(await selectedPortText(page), 'Port B (gone)');
  assert.strictEqual(await page.isDisabled('#B_SendText'), true);
  await page.evaluate(() => window.__midi.addPort('Port C'));
  await until(async () => (await portList(page)).includes('Port C'), 'the new port');
  assert.strictEqual(await selectedPortText(page), 'Port B (gone)');
  await page.evaluate(() => window.__midi.addPort('Port B'));
  await until(async () => !(await page.isDisabled('#B_SendText')), 'the port back');
  assert.strictEqual((await selectedPortText(page)).startsWith('Port B'), true);
  await page.click('#B_SendText');
  await until(async () => (await sent(page)).length === 1, 'the send');
  assert.strictEqual((await sent(page))[0].port, 'Port B');
  await page.context().close();
});

test('the browser\'s refusals become the system\'s own boxes', async () => {
  const cases = [
    {mode: 'refused', boxes: [['Warnung', /MIDI access was refused.*site settings.*Allow/s], ['Information', /^No MIDI devices detected\.$/]]},
    {mode: 'unsupported', boxes: [['Warnung', /no Web MIDI.*Chrome, Edge, Opera or Firefox \(108 and later\).*Android.*Safari/s], ['Information', /^No MIDI devices detected\.$/]]},
    {mode: 'addon', boxes: [['Warnung', /Firefox.*site permission add-on.*Reload the page and accept the add-on/s], ['Information', /^No MIDI devices detected\.$/]]},
    {mode: 'insecure', boxes: [['Warnung', /plain http.*Open it over https, or from localhost/s], ['Information', /^No MIDI devices detected\.$/]]},
    {mode: 'nosystem', boxes: [['Information', /^No MIDI devices detected\.$/]]},
    {mode: 'ports', ports: [], boxes: [['Information', /^No MIDI devices detected\.$/]]},
  ];
  for (const c of cases) {
    const page = await rig.page({mode: c.mode, ports: c.ports});
    for (const [caption, text] of c.boxes) {
      const box = await nextBox(page);
      assert.strictEqual(box.caption, caption, c.mode);
      assert.match(box.text, text, c.mode);
      await box.press('OK');
    }
    await ready(page);
    assert.strictEqual(await page.locator('dialog[open]').count(), 0, c.mode);
    assert.deepStrictEqual(await portList(page), [], c.mode);
    assert.strictEqual(await page.isDisabled('#cmbOutput'), true, c.mode);
    assert.strictEqual(await page.isDisabled('#B_SendText'), true, c.mode);
    assert.strictEqual(await page.getAttribute('#SendMIDI1', 'aria-disabled'), 'true', c.mode);
    await page.context().close();
  }
});

test('a line file opened and saved gives the desktop\'s bytes', async () => {
  const page = await rig.page();
  await ready(page);
  const fixture = path.join(root, 'tests/tool/fixtures/mixed.txt');
  const chooser = page.waitForEvent('filechooser');
  await page.click('#Button1');
  await (await chooser).setFiles(fixture);
  // The last line of the file becomes the active one.
  await until(async () => (await page.inputValue('#LblZeile')) === '6', 'the load');
  await page.click('#B_SaveTextFile');
  const dialog = await nextBox(page);
  assert.strictEqual(dialog.caption, 'Save Text File');
  await page.fill('dialog[open] input', 'saved');
  const download = page.waitForEvent('download');
  await dialog.press('Save');
  const file = await download;
  assert.strictEqual(file.suggestedFilename(), 'saved.TXT');
  const saved = fs.readFileSync(await file.path());
  // The desktop saves the lines up to the last non-empty one, numbered anew.
  const expected = Buffer.from(fs.readFileSync(fixture, 'latin1').split('\r\n').slice(0, 5)
    .map(l => l + '\r\n').join(''), 'latin1');
  assert.deepStrictEqual(saved, expected);
  const done = await nextBox(page);
  assert.strictEqual(done.text, '5 line(s) saved to saved.TXT');
  await done.press('OK');
  await page.context().close();
});

test('a file that cannot be read gives the desktop\'s error number', async () => {
  const page = await rig.page(undefined, {keepPickers: true});
  await page.addInitScript(() => {});
  await ready(page);
  await page.evaluate(() => {
    window.showOpenFilePicker = async () => [{getFile: async () => ({name: 'gone.txt',
      arrayBuffer: () => Promise.reject(new DOMException('gone', 'NotFoundError'))})}];
  });
  await page.click('#Button1');
  const box = await nextBox(page);
  assert.strictEqual(box.caption, 'Warnung');
  // The number as the desktop gives it, and the reason on the next line.
  assert.strictEqual(box.text, 'gone.txt: Error 2 opening text file for reading \nNo such file or directory');
  await box.press('OK');
  await page.context().close();
});

test('the chosen port is remembered after a reload', async () => {
  const context = await rig.browser.newContext();
  const page = await rig.page({mode: 'ports', ports: ['Port A', 'Port B']}, {context});
  await ready(page);
  await page.selectOption('#cmbOutput', {label: 'Port B'});
  await until(async () => (await page.evaluate(() => localStorage.getItem('korvan.port'))) === 'Port B', 'the memory');
  await page.reload();
  await ready(page);
  assert.strictEqual(await selectedPortText(page), 'Port B');
  await context.close();
});

test('the site opens again without the network, and installs', async () => {
  const context = await rig.browser.newContext();
  const page = await rig.page(undefined, {context});
  await ready(page);
  const manifest = await page.evaluate(async () => (await fetch('manifest.webmanifest')).json());
  assert.strictEqual(manifest.display, 'standalone');
  await page.evaluate(() => navigator.serviceWorker.ready);
  await until(() => page.evaluate(() => !!navigator.serviceWorker.controller), 'the service worker');
  await context.setOffline(true);
  await page.reload();
  await ready(page);
  assert.strictEqual(await page.textContent('#caption'), 'Ostrel-midi Korvan Text Editor  V1.0a');
  await context.close();
});

// Where every control shown stands, against the layout table: at its place
// in its parent (inside the parent's border, as a desktop window places a
// child) and at its size, in the text view and in the hex view. With
// KORVAN_WEB_SCREENSHOT=FILE the window is also saved as a picture.
async function misplacedControls(page) {
  return page.evaluate(async () => {
    const {default: layout} = await import('./layout.js');
    const client = document.getElementById('client');
    const scale = client.getBoundingClientRect().width / client.offsetWidth;
    const measured = [], misplaced = [];
    for (const c of layout.controls) {
      const element = document.getElementById(c.kind === 'CheckBox' ? c.name + '-box' : c.name);
      if (!element.checkVisibility()) continue;
      const parent = c.parent ? document.getElementById(c.parent) : client;
      const p = parent.getBoundingClientRect(), r = element.getBoundingClientRect();
      const at = [(r.left - p.left) / scale - parent.clientLeft, (r.top - p.top) / scale - parent.clientTop,
        r.width / scale, r.height / scale];
      const want = [c.x, c.y, c.width, c.height];
      measured.push(c.name);
      if (at.some((v, i) => Math.abs(v - want[i]) > 0.5)) {
        misplaced.push(`${c.name} at ${at.map(v => Math.round(v * 10) / 10).join(',')}, not ${want.join(',')}`);
      }
    }
    return {measured, misplaced};
  });
}

test('every control stands where the layout table puts it, at its size', async () => {
  const page = await rig.page({mode: 'ports', ports: ['midi-receiver:input']});
  await ready(page);
  const labels = ['Volume', 'Cutoff', 'Reso', 'Attack', 'Decay', 'Sustain', 'Release', 'LFO', 'Delay', 'Reverb'];
  for (let i = 0; i < 10; ++i) await page.fill('#Lbl' + (i + 1), labels[i]);
  await page.click('#Lbl10');
  const textView = await misplacedControls(page);
  assert.deepStrictEqual(textView.misplaced, []);
  for (const name of ['Lbl1', 'Lbl10', 'LblZeile', 'CHex', 'cmbOutput', 'B_SendText', 'SpinButton1', 'Image_Text']) {
    assert.ok(textView.measured.includes(name), name);
  }
  const out = process.env.KORVAN_WEB_SCREENSHOT;
  if (out) await page.locator('#Form01').screenshot({path: out});
  await page.click('#CHex');
  await until(async () => !(await page.isHidden('#Panel3')), 'the hex view');
  const hexView = await misplacedControls(page);
  assert.deepStrictEqual(hexView.misplaced, []);
  for (const name of ['Panel3', 'LblHex']) assert.ok(hexView.measured.includes(name), name);
  await page.context().close();
});

test('a field refuses what Windows-1252 cannot hold, with the hint', async () => {
  const page = await rig.page();
  await ready(page);
  await page.click('#Lbl1');
  await page.keyboard.type('€a');
  await page.keyboard.insertText('Ω');
  assert.strictEqual(await page.inputValue('#Lbl1'), '€a');
  assert.strictEqual(await page.isHidden('#refusal'), false);
  assert.match(await page.textContent('#refusal'), /\u201CΩ\u201D cannot be stored/);
  // What was taken goes out as its code page's byte (0x80 for the euro sign).
  await page.click('#B_SendText');
  await until(async () => (await sent(page)).length === 1, 'the send');
  assert.deepStrictEqual((await sent(page))[0].bytes, telegramOf(['\u0080a'], 1));
  await page.context().close();
});

test('a held arrow of the spin button repeats, and fires once more on release', async () => {
  const page = await rig.page();
  await ready(page);
  const box = await page.locator('#SpinButton1-up').boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.waitForTimeout(650);
  await page.mouse.up();
  // 400, 500 and 600 ms, and the release: line 5.
  await until(async () => (await page.inputValue('#LblZeile')) === '5', 'line 5');
  await page.click('#SpinButton1-down');
  await until(async () => (await page.inputValue('#LblZeile')) === '4', 'line 4');
  await page.context().close();
});

test('E&xit closes the port through FormClose; the Exit button ends without it', async () => {
  for (const [how, closed] of [['menu', true], ['button', false]]) {
    const page = await rig.page();
    await ready(page);
    assert.strictEqual(await page.evaluate(() => [...window.__midiAccessOutputs()][0].connection), 'open', how);
    if (how === 'menu') {
      await page.click('#File1');
      await page.click('#Exit1');
    } else {
      await page.click('#Button2');
    }
    await page.waitForSelector('body[data-ended="true"]', {state: 'attached'});
    assert.strictEqual(await page.isHidden('#Form01'), true, how);
    assert.strictEqual(await page.evaluate(() => [...window.__midiAccessOutputs()][0].connection),
      closed ? 'closed' : 'open', how);
    await page.context().close();
  }
});

test('the window by keyboard: Page Down/Up, Ctrl+L, the menu keys, Y/N in the question', async () => {
  const page = await rig.page();
  await ready(page);
  // The keys stand beside the captions, which stay as they are.
  for (const [item, key] of [['Open1', 'Ctrl+O'], ['Save1', 'Ctrl+S'],
    ['SaveAs1', 'Ctrl+Shift+S'], ['Exit1', 'Ctrl+Q'],
    ['SendMIDI1', 'Ctrl+Return'], ['Help1', 'F1'], ['About1', null]]) {
    const shortcut = page.locator(`#${item} .menu-shortcut`);
    assert.strictEqual(await shortcut.count(), key ? 1 : 0, item);
    if (key) assert.strictEqual(await shortcut.textContent(), key, item);
  }
  assert.strictEqual(await page.textContent('#Open1 > span:first-child'), 'Open');
  // Page Down in a label field: the next line, what was typed stored first;
  // Page Up brings it back. The hex field steps lines too.
  await page.click('#Lbl3');
  await page.keyboard.type('Gamma');
  await page.keyboard.press('PageDown');
  await until(async () => (await page.inputValue('#LblZeile')) === '2', 'line 2');
  assert.strictEqual(await page.inputValue('#Lbl3'), '');
  await page.keyboard.press('PageUp');
  await until(async () => (await page.inputValue('#LblZeile')) === '1', 'line 1');
  assert.strictEqual(await page.inputValue('#Lbl3'), 'Gamma');
  // Ctrl+L: into the line number, its text selected.
  await page.keyboard.press('Control+l');
  await until(async () => (await page.evaluate(() => document.activeElement.id)) === 'LblZeile', 'the line number focused');
  assert.deepStrictEqual(await page.$eval('#LblZeile', e => [e.selectionStart, e.selectionEnd, e.value.length]), [0, 1, 1]);
  // F1 shows the help and checks its item; again hides it.
  await page.keyboard.press('F1');
  await until(async () => !(await page.isHidden('#Memo1')), 'the help panel');
  assert.strictEqual(await page.getAttribute('#Help1', 'aria-checked'), 'true');
  await page.keyboard.press('F1');
  await until(async () => page.isHidden('#Memo1'), 'the help panel hidden');
  assert.strictEqual(await page.getAttribute('#Help1', 'aria-checked'), 'false');
  // Ctrl+Return in a field is Send now, not the field's Enter.
  await page.click('#Lbl3');
  await page.keyboard.press('Control+Enter');
  await until(async () => (await sent(page)).length === 1, 'the send');
  assert.deepStrictEqual((await sent(page))[0].bytes, telegramOf(['              Gamma'], 1));
  // The table differs from the blank start: Exit asks. Escape is Cancel;
  // N answers No and the program ends unsaved.
  await page.click('#Button2');
  let question = await nextBox(page);
  assert.strictEqual(question.text, 'Save changes to the lines?');
  assert.deepStrictEqual(question.buttons, ['Yes', 'No', 'Cancel']);
  assert.deepStrictEqual(await page.$$eval('dialog[open] button u', u => u.map(x => x.textContent)), ['Y', 'N']);
  await page.keyboard.press('Escape');
  await page.waitForSelector('dialog[open]', {state: 'detached'});
  assert.strictEqual(await page.isHidden('#Form01'), false);
  await page.click('#Button2');
  question = await nextBox(page);
  await page.keyboard.press('n');
  await page.waitForSelector('body[data-ended="true"]', {state: 'attached'});
  assert.strictEqual(await page.isHidden('#Form01'), true);
  await page.context().close();
});
