// The web edition in a real Chromium over a real kernel sequencer (inside
// the ALSA rig's guest, tests/alsavm/guest-web.sh): the page's own Web MIDI,
// no scripted access. The typed text telegram and a 1024-byte hex run, sent
// to the virmidi port, must arrive byte for byte at its raw device as
// korvan-tool telegram gives them; a card that comes and goes is listed,
// shown "(gone)" and its port opened again when it is back.
// Usage: node guest.js SITE RAW_DEVICE (KORVAN_TOOL, ALSAVM_BIN set).
// Exit status: the number of failed checks.
'use strict';
const fs = require('fs');
const path = require('path');
const {spawn, execFileSync} = require('child_process');
const {chromium} = require('playwright-core');
const {serve} = require('./serve');

const [site, raw] = process.argv.slice(2);
const tool = process.env.KORVAN_TOOL;
const bin = process.env.ALSAVM_BIN;
const work = '/tmp/alsavm';
let failures = 0;
const pass = what => console.log('PASS: ' + what);
const fail = what => { console.log('FAIL: ' + what); failures++; };
const hex = bytes => Buffer.from(bytes).toString('hex');

function lineFile(records) {
  return records.map((r, i) => r.padEnd(72, ' ') + `/  (${i + 1})\r\n`).join('');
}

async function until(check, seconds) {
  for (let i = 0; i < seconds * 10; ++i) {
    if (await check()) return true;
    await new Promise(r => setTimeout(r, 100));
  }
  return false;
}

// Starts the raw reader for `count` bytes; resolves with what arrived.
async function reader(name, count) {
  const got = path.join(work, name + '.got');
  const ready = path.join(work, name + '.ready');
  const child = spawn(path.join(bin, 'alsavm_raw_reader'), [raw, got, ready, '--bytes', String(count), '60'],
    {stdio: 'inherit'});
  const done = new Promise(resolve => child.on('exit', () => resolve(fs.existsSync(got) ? fs.readFileSync(got) : Buffer.alloc(0))));
  await until(() => fs.existsSync(ready), 30);
  return done;
}

async function checkSend(page, name, expected, send) {
  const arrived = reader(name, expected.length);
  const started = Date.now();
  await send();
  const got = await arrived;
  if (got.equals(expected)) pass(`${name}: ${got.length} bytes arrived at ${raw} as sent, in ${Date.now() - started} ms`);
  else fail(`${name}: sent ${hex(expected).slice(0, 200)}, arrived ${hex(got).slice(0, 200)} (${got.length} bytes)`);
}

(async () => {
  fs.mkdirSync(work, {recursive: true});
  const server = await serve(site, 0);
  const url = `http://localhost:${server.address().port}/`;
  let t0 = Date.now();
  const browser = await chromium.launch({executablePath: '/usr/bin/chromium', headless: true,
    args: ['--no-sandbox'], timeout: 240000});
  console.log(`  Chromium started in ${Date.now() - t0} ms`);
  const context = await browser.newContext();
  await context.grantPermissions(['midi', 'midi-sysex'], {origin: url.slice(0, -1)});
  const page = await context.newPage();
  page.setDefaultTimeout(120000);
  // The file goes in through the <input type="file"> chooser, which the
  // driver can answer.
  await page.addInitScript(() => { delete window.showOpenFilePicker; delete window.showSaveFilePicker; });
  t0 = Date.now();
  await page.goto(url);
  await page.waitForSelector('body[data-ready="true"]', {state: 'attached', timeout: 180000});
  console.log(`  the editor was ready in ${Date.now() - t0} ms`);
  const ports = () => page.locator('#cmbOutput option').allTextContents();
  const listed = await ports();
  console.log('  ports: ' + JSON.stringify(listed));
  const virmidi = listed.find(p => /VirMIDI 0-0/.test(p));
  if (!virmidi) {
    fail('the virmidi port is not in the list');
  } else {
    pass(`the list shows the kernel's ports through Web MIDI (${listed.length})`);
    await page.selectOption('#cmbOutput', {label: virmidi});

    // The text telegram, typed.
    const labels = ['Volume', 'Cutoff', 'Reso', 'Attack', 'Decay', 'Sustain', 'Release', 'LFO', 'Delay', 'Reverb'];
    for (let i = 0; i < 10; ++i) await page.fill('#Lbl' + (i + 1), labels[i]);
    const record = [0, 7, 14, 21, 28, 34, 41, 48, 55, 62].reduce((l, at, i) => l.padEnd(at, ' ') + labels[i], '');
    fs.writeFileSync(path.join(work, 'text.txt'), lineFile([record]), 'latin1');
    const text = execFileSync(tool, ['telegram', path.join(work, 'text.txt'), '1']);
    await checkSend(page, 'text telegram', text, () => page.click('#B_SendText'));

    // A 1024-byte run of hex lines, loaded through the file picker.
    const run = ['F0'];
    for (let i = 0; i < 1022; ++i) run.push((i % 128).toString(16).padStart(2, '0').toUpperCase());
    run.push('F7');
    const digits = run.join('');
    const records = [];
    for (let at = 0; at < digits.length; at += 68) records.push(digits.slice(at, at + 68).padEnd(71, ' ') + '$');
    const runFile = path.join(work, 'run1024.txt');
    fs.writeFileSync(runFile, lineFile(records), 'latin1');
    const runBytes = execFileSync(tool, ['telegram', runFile, '1']);
    const chooser = page.waitForEvent('filechooser');
    await page.click('#Button1');
    // The typed labels differ from the blank start: Load asks first, and N
    // goes on without saving.
    await page.waitForSelector('dialog[open]');
    const question = await page.textContent('dialog[open]');
    if (!question.includes('Save changes to the lines?')) fail(`Load asked: ${question}`);
    await page.keyboard.press('n');
    await (await chooser).setFiles(runFile);
    await until(async () => (await page.inputValue('#LblZeile')) === String(records.length), 30);
    await page.fill('#LblZeile', '1');
    await page.press('#LblZeile', 'Enter');
    await until(async () => (await page.inputValue('#LblZeile')) === '1', 30);
    if (runBytes.length !== 1024) fail(`korvan-tool gives ${runBytes.length} bytes for the run, not 1024`);
    await checkSend(page, 'hex run', runBytes, () => page.click('#B_SendText'));
  }

  // A port that comes and goes: a second card (the serial MIDI card on the
  // guest's second UART) appears, is chosen, is taken away from under the
  // open port (its device unbound from the driver, as a cable pulled) and
  // comes back.
  const sh = command => execFileSync('sh', ['-c', command]).toString().trim();
  try {
    sh('modprobe snd-serial-u16550 index=1 port=0x2f8 irq=3 adaptor=1 && modprobe snd-seq-midi');
  } catch (error) {
    fail('the serial MIDI card does not load');
  }
  const serial = () => ports().then(list => list.find(p => /Serial MIDI/.test(p) && !/\(gone\)/.test(p)));
  if (await until(async () => !!(await serial()), 60)) {
    const name = await serial();
    pass(`a card that appears is listed: ${name}`);
    await page.selectOption('#cmbOutput', {label: name});
    await until(async () => !(await page.isDisabled('#B_SendText')), 30);
    const driver = '/sys/bus/platform/drivers/snd_serial_u16550';
    const device = fs.readdirSync(driver).find(e => e.startsWith('snd_serial_u16550'));
    fs.writeFileSync(path.join(driver, 'unbind'), device);
    if (await until(async () => (await ports()).includes(name + ' (gone)') && await page.isDisabled('#B_SendText'), 60)) {
      pass('a card that goes while its port is open is shown "(gone)", and sending stops');
    } else {
      fail('a card that went is not shown "(gone)": ' + JSON.stringify(await ports()));
    }
    fs.writeFileSync(path.join(driver, 'bind'), device);
    if (await until(async () => (await ports()).includes(name) && !(await page.isDisabled('#B_SendText')), 60)) {
      pass('the port is opened again by its name when its card is back');
    } else {
      fail('the port back is not opened again: ' + JSON.stringify(await ports()));
    }
  } else {
    fail('a card that appears is not listed: ' + JSON.stringify(await ports()));
  }

  await browser.close();
  server.close();
  process.exit(failures);
})().catch(error => { console.log('FATAL: ' + error.stack); process.exit(100); });
