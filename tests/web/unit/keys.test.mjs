// The page's pure functions: the binding table's keys read once and matched
// against keyboard events, the tab order past what cannot take the focus,
// and the binding rows as the page keeps them.
import test from 'node:test';
import assert from 'node:assert';
import {ariaShortcut, isChord, parseKey} from '../../../src/web/site/keys.js';
import {nextInTabOrder} from '../../../src/web/site/taborder.js';
import {readBindings} from '../../../src/web/site/bindings.js';

const none = {ctrl: false, alt: false, shift: false};

test('a key of the table becomes the modifiers and the name KeyboardEvent.key gives', () => {
  const cases = [
    ['Ctrl+O', {...none, ctrl: true, key: 'O'}],
    ['F1', {...none, key: 'F1'}],
    ['Ctrl+Return', {...none, ctrl: true, key: 'Enter'}],
    ['Ctrl+PgDown', {...none, ctrl: true, key: 'PageDown'}],
    ['PgUp', {...none, key: 'PageUp'}],
    ['Alt+F4', {...none, alt: true, key: 'F4'}],
    ['Ctrl+Shift+s', {ctrl: true, alt: false, shift: true, key: 'S'}],
    ['Esc', {...none, key: 'Escape'}],
  ];
  for (const [text, chord] of cases) assert.deepStrictEqual(parseKey(text), chord, text);
});

test('an event is the chord only with exactly its modifiers, and never with Meta', () => {
  const event = (key, mods = {}) => ({key, ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, ...mods});
  const cases = [
    ['Ctrl+O', event('o', {ctrlKey: true}), true],
    ['Ctrl+O', event('O', {ctrlKey: true}), true],
    ['Ctrl+O', event('o'), false],
    ['Ctrl+O', event('o', {ctrlKey: true, shiftKey: true}), false],
    ['Ctrl+O', event('o', {ctrlKey: true, metaKey: true}), false],
    ['Ctrl+Return', event('Enter', {ctrlKey: true}), true],
    ['Ctrl+PgDown', event('PageDown', {ctrlKey: true}), true],
    ['F1', event('F1'), true],
    ['F1', event('F2'), false],
    ['Alt+X', event('x', {altKey: true}), true],
  ];
  for (const [text, e, expected] of cases) assert.strictEqual(isChord(parseKey(text), e), expected, `${text} ~ ${JSON.stringify(e)}`);
});

test('aria-keyshortcuts takes the names of the standard', () => {
  assert.strictEqual(ariaShortcut('Ctrl+O'), 'Control+O');
  assert.strictEqual(ariaShortcut('Ctrl+Return'), 'Control+Enter');
  assert.strictEqual(ariaShortcut('Ctrl+PgDown'), 'Control+PageDown');
  assert.strictEqual(ariaShortcut('F1'), 'F1');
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
    [name => name === 'C', 'C', false, 'C'],
    [() => false, 'A', false, null],
  ];
  for (const [usable, from, back, to] of cases) {
    assert.strictEqual(nextInTabOrder(order, usable, from, back), to, `${from} ${back ? 'back' : 'on'}`);
  }
});

test('binding rows keep their flags, and only rows with a key become the window keys', () => {
  const row = (name, extra) => ({name, preview: false, windows1252: false, covered: false, pageDown: false,
    pageUp: false, key: '', keyRuns: false, ...extra});
  const {flags, keys} = readBindings([
    row('Lbl1', {preview: true, windows1252: true, pageDown: true, pageUp: true}),
    row('Lbl2', {covered: true}),
    row('Open1', {key: 'Ctrl+O'}),
    row('LblZeile', {key: 'Ctrl+L', keyRuns: true}),
  ]);
  assert.deepStrictEqual(flags.get('Lbl1'), {preview: true, windows1252: true, covered: false, pageDown: true,
    pageUp: true, key: ''});
  assert.strictEqual(flags.get('Lbl2').covered, true);
  assert.deepStrictEqual(keys, [
    {name: 'Open1', chord: {...none, ctrl: true, key: 'O'}, menu: true},
    {name: 'LblZeile', chord: {...none, ctrl: true, key: 'L'}, menu: false},
  ]);
});
