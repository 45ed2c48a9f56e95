// The page's pure functions: the binding table's keys (read when the site
// was built) matched against keyboard events and written for aria, the tab order past what cannot take the focus,
// and the binding rows as the page keeps them.
import test from 'node:test';
import assert from 'node:assert';
import {ariaShortcut, isChord} from '../../../src/web/site/keys.js';
import {nextInTabOrder} from '../../../src/web/site/taborder.js';
import {readBindings} from '../../../src/web/site/bindings.js';

const none = {ctrl: false, alt: false, shift: false};
const ctrl = key => ({...none, ctrl: true, key});

test('an event is the chord only with exactly its modifiers, and never with Meta', () => {
  const event = (key, mods = {}) => ({key, ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, ...mods});
  const cases = [
    [ctrl('O'), event('o', {ctrlKey: true}), true],
    [ctrl('O'), event('O', {ctrlKey: true}), true],
    [ctrl('O'), event('o'), false],
    [ctrl('O'), event('o', {ctrlKey: true, shiftKey: true}), false],
    [ctrl('O'), event('o', {ctrlKey: true, metaKey: true}), false],
    [ctrl('O'), event('o', {ctrlKey: true, altKey: true}), false],
    [ctrl('Enter'), event('Enter', {ctrlKey: true}), true],
    [ctrl('PageDown'), event('PageDown', {ctrlKey: true}), true],
    [{...none, key: 'F1'}, event('F1'), true],
    [{...none, key: 'F1'}, event('F2'), false],
    [{...none, alt: true, key: 'X'}, event('x', {altKey: true}), true],
    [{...none, shift: true, ctrl: true, key: 'S'}, event('S', {ctrlKey: true, shiftKey: true}), true],
  ];
  for (const [chord, e, expected] of cases) {
    assert.strictEqual(isChord(chord, e), expected, `${JSON.stringify(chord)} ~ ${JSON.stringify(e)}`);
  }
});

test('aria-keyshortcuts takes the names of the standard, modifiers first', () => {
  const cases = [
    [ctrl('O'), 'Control+O'],
    [ctrl('Enter'), 'Control+Enter'],
    [ctrl('PageDown'), 'Control+PageDown'],
    [{...none, ctrl: true, alt: true, shift: true, key: 'S'}, 'Control+Alt+Shift+S'],
    [{...none, key: 'F1'}, 'F1'],
  ];
  for (const [chord, text] of cases) assert.strictEqual(ariaShortcut(chord), text, text);
});

test('Tab goes round the tab order past what cannot take the focus', () => {
  const order = ['A', 'B', 'C', 'D'];
  const all = () => true;
  const notB = name => name !== 'B';
  const cases = [
    [all, 'A', false, 'B'],
    [all, 'D', false, 'A'],
    [all, 'A', true, 'D'],
    [notB, 'A', false, 'C'],
    [notB, 'C', true, 'A'],
    // From outside the order (the window itself, a hidden field): the first,
    // or with Shift the last, that can take it.
    [notB, 'elsewhere', false, 'A'],
    [notB, null, true, 'D'],
    // From a name of the order that cannot take it now (a field that the
    // hex panel has just covered): on from where it stands.
    [notB, 'B', false, 'C'],
    [notB, 'B', true, 'A'],
    [name => name === 'C', 'C', false, 'C'],
    [() => false, 'A', false, null],
  ];
  for (const [usable, from, back, to] of cases) {
    assert.strictEqual(nextInTabOrder(order, usable, from, back), to, `${from} ${back ? 'back' : 'on'}`);
  }
});

test('binding rows keep their flags, and only rows with a key become the window keys', () => {
  const row = (name, extra) => ({name, preview: false, windows1252: false, covered: false, pageDown: false,
    pageUp: false, key: '', chord: null, keyRuns: false, ...extra});
  const {flags, keys} = readBindings([
    row('Lbl1', {preview: true, windows1252: true, pageDown: true, pageUp: true}),
    row('Lbl2', {covered: true}),
    row('Open1', {key: 'Ctrl+O', chord: ctrl('O')}),
    row('LblZeile', {key: 'Ctrl+L', chord: ctrl('L'), keyRuns: true}),
    // A text that was no key when the site was built binds nothing.
    row('Save1', {key: 'Hyper+S'}),
  ]);
  assert.deepStrictEqual(flags.get('Lbl1'), {preview: true, windows1252: true, covered: false, pageDown: true,
    pageUp: true, key: '', chord: null});
  assert.strictEqual(flags.get('Lbl2').covered, true);
  assert.deepStrictEqual(keys, [
    {name: 'Open1', chord: ctrl('O'), menu: true},
    {name: 'LblZeile', chord: ctrl('L'), menu: false},
  ]);
});
