// The page around the window: shown at once while the browser asks about
// MIDI, never blank when the start fails, asking before unsaved lines are
// left behind, named for screen readers, and its boxes and controls as on
// the desktop.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const {Rig, nextBox, ready} = require('./rig');

let rig;
test.before(async () => { rig = await Rig.launch(); });
test.after(async () => { await rig.close(); });

test('the window shows at once while the browser asks about MIDI, with Send off', async () => {
  const page = await rig.page({mode: 'pending', ports: ['Port A']});
  await page.waitForFunction(() => !document.getElementById('Form01').classList.contains('starting'));
  assert.strictEqual(await page.isVisible('#Lbl1'), true);
  assert.deepStrictEqual(await page.locator('#cmbOutput option').allTextContents(),
    ['Waiting for permission to use MIDI devices\u2026']);
  assert.strictEqual(await page.isDisabled('#B_SendText'), true);
  assert.strictEqual(await page.getAttribute('#SendMIDI1', 'aria-disabled'), 'true');
  assert.strictEqual(await page.textContent('#caption'), 'Ostrel-midi Korvan Text Editor  V1.0a');
  // Nothing typed before the program runs can be lost: the window takes
  // no input until then.
  assert.strictEqual(await page.$eval('#Form01', f => f.inert), true);
  assert.strictEqual(await page.getAttribute('body', 'data-ready'), null);
  await page.evaluate(() => window.__answerMidi());
  await ready(page);
  assert.deepStrictEqual(await page.locator('#cmbOutput option').allTextContents(), ['Port A']);
  assert.strictEqual(await page.isDisabled('#B_SendText'), false);
  assert.strictEqual(await page.$eval('#Form01', f => f.inert), false);
  await page.context().close();
});

test('a start that fails says what failed and what to do, never a blank page', async () => {
  const cases = [
    {what: 'the program missing', failing: /korvan-editor\.wasm/,
      prepare: page => page.route('**/korvan-editor.wasm', route => route.fulfill({status: 404, body: 'gone'}))},
    {what: 'a script that does not parse', failing: /SyntaxError|Unexpected/,
      prepare: page => page.route('**/page.js', route => route.fulfill({status: 200,
        contentType: 'text/javascript', body: 'export class Page {'}))},
    {what: 'a module missing', failing: /main\.js, or a module that it imports, could not be loaded/,
      prepare: page => page.route('**/page.js', route => route.fulfill({status: 404, body: 'gone'}))},
    {what: 'no WebAssembly', failing: /no WebAssembly/,
      prepare: page => page.addInitScript(() => { delete window.WebAssembly; })},
  ];
  for (const c of cases) {
    const page = await rig.page(undefined, {prepare: c.prepare});
    await page.waitForSelector('#failed:not([hidden])', {timeout: 10000});
    assert.match(await page.textContent('#failed .what'), c.failing, c.what);
    assert.match(await page.textContent('#failed'), /could not start.*Reload the page/s, c.what);
    assert.strictEqual(await page.isVisible('#Form01'), false, c.what);
    await page.context().close();
  }
});

test('leaving the page with unsaved lines asks the browser first', async () => {
  for (const typed of [true, false]) {
    const page = await rig.page();
    await ready(page);
    await page.click('#Lbl1');
    if (typed) await page.keyboard.type('Volume');
    else await page.keyboard.press('End');
    const asked = [];
    page.on('dialog', dialog => { asked.push(dialog.type()); dialog.dismiss(); });
    await page.close({runBeforeUnload: true});
    if (typed) {
      await new Promise(r => setTimeout(r, 500));
      assert.deepStrictEqual(asked, ['beforeunload']);
      assert.strictEqual(page.isClosed(), false, 'the page stays when the user says so');
    } else {
      await page.waitForEvent('close');
      assert.deepStrictEqual(asked, []);
    }
    await page.context().close();
  }
});

test('every control has the access table\'s name; pictures are named; panels take no focus', async () => {
  const page = await rig.page({mode: 'ports', ports: ['Port A']});
  await ready(page);
  const named = [['textbox', 'Label 1'], ['textbox', 'Label 10'], ['textbox', 'Line number'],
    ['combobox', 'MIDI Out Device'], ['button', 'Send to MIDI'], ['checkbox', 'Hex'],
    ['img', 'Product logo'], ['img', 'Maker banner'], ['img', 'Text view']];
  for (const [role, name] of named) {
    assert.strictEqual(await page.getByRole(role, {name, exact: true}).count(), 1, `${role} "${name}"`);
  }
  const cdp = await page.context().newCDPSession(page);
  const {nodes} = await cdp.send('Accessibility.getFullAXTree');
  const unnamed = nodes.filter(n => !n.ignored && ['textbox', 'combobox', 'image', 'button'].includes(n.role && n.role.value) &&
    !(n.name && n.name.value));
  assert.deepStrictEqual(unnamed.map(n => n.role.value), []);
  const label1 = nodes.find(n => n.name && n.name.value === 'Label 1');
  assert.ok(label1.description && label1.description.value.length > 0, 'Label 1 has a description');
  const focusablePanels = await page.$$eval('#client div.control', divs =>
    divs.filter(d => d.tabIndex >= 0 || d.hasAttribute('tabindex')).map(d => d.id));
  assert.deepStrictEqual(focusablePanels, []);
  await page.context().close();
});

test('Escape closes a box with OK alone; Enter in the file name saves', async () => {
  const page = await rig.page();
  await ready(page);
  await page.click('#MHelp');
  await page.click('#About1');
  await nextBox(page);
  await page.keyboard.press('Escape');
  await page.waitForSelector('dialog[open]', {state: 'detached'});
  await page.click('#Lbl1');
  await page.keyboard.type('Cutoff');
  await page.click('#B_SaveTextFile');
  await nextBox(page);
  await page.fill('dialog[open] input', 'typed');
  const download = page.waitForEvent('download');
  await page.press('dialog[open] input', 'Enter');
  assert.strictEqual((await download).suggestedFilename(), 'typed.TXT');
  const done = await nextBox(page);
  assert.match(done.text, /saved to typed\.TXT/);
  await done.press('OK');
  await page.context().close();
});

test('buttons and lists take the window\'s font, not the browser\'s', async () => {
  const page = await rig.page();
  await ready(page);
  for (const id of ['Button1', 'B_SendText', 'Button2']) {
    const font = await page.$eval('#' + id, b => ({size: getComputedStyle(b).fontSize, family: getComputedStyle(b).fontFamily}));
    assert.strictEqual(font.size, '13px', id);
    assert.match(font.family, /DejaVu Sans Condensed/, id);
  }
  await page.context().close();
});

test('the menus work by keyboard as desktop menus do', async () => {
  const page = await rig.page();
  await ready(page);
  const focused = () => page.evaluate(() => document.activeElement.id);
  await page.click('#Lbl3');
  // F10 to the bar, along it, down into a menu, back out, and back to the field.
  await page.keyboard.press('F10');
  assert.strictEqual(await focused(), 'File1');
  await page.keyboard.press('ArrowRight');
  assert.strictEqual(await focused(), 'MMIDI');
  await page.keyboard.press('ArrowDown');
  assert.strictEqual(await focused(), 'SendMIDI1');
  assert.strictEqual(await page.getAttribute('#MMIDI', 'aria-expanded'), 'true');
  await page.keyboard.press('ArrowRight');
  assert.strictEqual(await focused(), 'Help1', 'the next menu opens with the focus on its first item');
  assert.strictEqual(await page.getAttribute('#MMIDI', 'aria-expanded'), 'false');
  await page.keyboard.press('Escape');
  assert.strictEqual(await focused(), 'MHelp');
  assert.strictEqual(await page.isHidden('#MHelp .menu'), true);
  await page.keyboard.press('Escape');
  assert.strictEqual(await focused(), 'Lbl3');
  // Alt alone to the bar; Enter opens, the arrows go round the items, Enter
  // chooses.
  await page.keyboard.press('Alt');
  assert.strictEqual(await focused(), 'File1');
  await page.keyboard.press('ArrowLeft');
  assert.strictEqual(await focused(), 'MHelp');
  await page.keyboard.press('Enter');
  assert.strictEqual(await focused(), 'Help1');
  await page.keyboard.press('ArrowDown');
  assert.strictEqual(await focused(), 'About1');
  await page.keyboard.press('ArrowDown');
  assert.strictEqual(await focused(), 'Help1', 'round the menu');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('Enter');
  const about = await nextBox(page);
  assert.strictEqual(about.caption, 'Information');
  await about.press('OK');
  assert.deepStrictEqual(await page.$$eval('[role="menuitem"], [role="menuitemcheckbox"]', items =>
    items.filter(i => i.tabIndex !== -1).map(i => i.id)), [], 'every item can take the focus, none is a tab stop');
  await page.context().close();
});

test('the pictures are drawn at the screen\'s pixel ratio, and again when it changes', async () => {
  const sizes = page => page.$$eval('canvas', cs => cs.map(c => [c.id, c.width / parseFloat(c.style.width),
    c.height / parseFloat(c.style.height), c.getContext('2d').getTransform().a]));
  for (const ratio of [1, 1.5, 2]) {
    const context = await rig.browser.newContext({deviceScaleFactor: ratio, viewport: {width: 840, height: 560}});
    const page = await rig.page(undefined, {context});
    await ready(page);
    for (const [id, x, y, scale] of await sizes(page)) {
      assert.ok(Math.abs(x - ratio) < 0.01 && Math.abs(y - ratio) < 0.01 && scale === ratio, `${id} at ${ratio}: ${x} ${y} ${scale}`);
    }
    if (ratio === 2) {
      // The ratio changes under the page (a zoom, another screen), and the
      // browser says so with a resize.
      const cdp = await context.newCDPSession(page);
      await cdp.send('Emulation.setDeviceMetricsOverride', {width: 840, height: 560, deviceScaleFactor: 1.5, mobile: false});
      await page.evaluate(() => window.dispatchEvent(new Event('resize')));
      for (const [id, x] of await sizes(page)) assert.ok(Math.abs(x - 1.5) < 0.01, `${id} after the change: ${x}`);
    }
    await context.close();
  }
});

test('on a narrow touch screen the window fits its width and every control answers a finger', async () => {
  const context = await rig.browser.newContext({viewport: {width: 412, height: 800}, deviceScaleFactor: 2.6,
    isMobile: true, hasTouch: true});
  const page = await rig.page(undefined, {context});
  await ready(page);
  const box = await page.$eval('#Form01', f => f.getBoundingClientRect().toJSON());
  assert.ok(box.right <= 412 && box.width > 300, `the window is ${box.width} wide, ending at ${box.right}`);
  await page.tap('#SpinButton1-up');
  await page.waitForFunction(() => document.getElementById('LblZeile').value === '2');
  // A finger held on the arrow repeats it (400 ms, then every 100 ms).
  const arrow = await page.$eval('#SpinButton1-up', a => { const r = a.getBoundingClientRect(); return {x: r.x + r.width / 2, y: r.y + r.height / 2}; });
  const cdp = await context.newCDPSession(page);
  await cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [arrow]});
  await new Promise(r => setTimeout(r, 850));
  await cdp.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
  await page.waitForTimeout(200);
  const line = Number(await page.inputValue('#LblZeile'));
  assert.ok(line >= 6, `a held finger stepped to line ${line}`);
  await page.tap('#Lbl1');
  await page.keyboard.type('Tap');
  assert.strictEqual(await page.inputValue('#Lbl1'), 'Tap');
  await context.close();
});

test('a second tab says that the editor is open twice, and a port picked in one is told to the other', async () => {
  const context = await rig.browser.newContext();
  const first = await rig.page({mode: 'ports', ports: ['Port A', 'Port B']}, {context});
  await ready(first);
  assert.strictEqual(await first.isHidden('#elsewhere'), true);
  const second = await rig.page({mode: 'ports', ports: ['Port A', 'Port B']}, {context});
  await ready(second);
  for (const page of [first, second]) {
    await page.waitForSelector('#elsewhere:not([hidden])');
    assert.match(await page.textContent('#elsewhere'), /open in another tab.*picks last is the one remembered/s);
  }
  await second.selectOption('#cmbOutput', {label: 'Port B'});
  await first.waitForFunction(() => /picked the port "Port B"/.test(document.getElementById('elsewhere').textContent));
  await context.close();
});

test('while the unsaved-changes question is open nothing else of the window reaches the page', async () => {
  const page = await rig.page();
  await ready(page);
  await page.click('#Lbl1');
  await page.keyboard.type('Gain');
  await page.click('#Button2');
  const question = await nextBox(page);
  assert.strictEqual(question.text, 'Save changes to the lines?');
  // A second way out: the window's key and a click on the Exit button.
  await page.keyboard.press('Control+q');
  await page.mouse.click(5, 5);
  assert.strictEqual(await page.locator('dialog[open]').count(), 1);
  await page.keyboard.press('Escape');
  await page.waitForSelector('dialog[open]', {state: 'detached'});
  assert.strictEqual(await page.getAttribute('body', 'data-ended'), null);
  assert.strictEqual(await page.inputValue('#Lbl1'), 'Gain');
  await page.context().close();
});
