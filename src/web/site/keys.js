// The window's keys as the binding table writes them ("Ctrl+O", "F1",
// "Ctrl+Return", "Ctrl+PgDown") and as the page's keyboard events give
// them: each chord read once into modifiers and the key's name as
// KeyboardEvent.key takes it (upper case for a letter).

// The table's names for keys whose KeyboardEvent.key is another word.
const eventNames = {Return: 'Enter', PgDown: 'PageDown', PgUp: 'PageUp', Esc: 'Escape', Del: 'Delete',
  Ins: 'Insert'};

// The names that aria-keyshortcuts takes for the table's modifiers and keys.
const ariaNames = {Ctrl: 'Control', ...eventNames};

export function parseKey(text) {
  const parts = text.split('+');
  const last = parts.pop();
  const key = eventNames[last] || (last.length === 1 ? last.toUpperCase() : last);
  return {ctrl: parts.includes('Ctrl'), alt: parts.includes('Alt'), shift: parts.includes('Shift'), key};
}

// Whether the event `e` is the chord `chord`; the Meta key is no part of
// any chord.
export function isChord(chord, e) {
  const key = e.key.length === 1 ? e.key.toUpperCase() : e.key;
  return chord.key === key && chord.ctrl === e.ctrlKey && chord.alt === e.altKey &&
    chord.shift === e.shiftKey && !e.metaKey;
}

// A key of the table as aria-keyshortcuts writes it: "Control+O".
export function ariaShortcut(text) {
  return text.split('+').map(part => ariaNames[part] || part).join('+');
}
