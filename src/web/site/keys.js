// The window's keys as layout.js carries them, read once when the site was
// built from the binding table's texts: the modifiers and the key's name as
// KeyboardEvent.key takes it (upper case for a letter), as in
// {ctrl: true, alt: false, shift: false, key: 'PageDown'}.

// Whether the event `e` is the chord `chord`; the Meta key is no part of
// any chord.
export function isChord(chord, e) {
  const key = e.key.length === 1 ? e.key.toUpperCase() : e.key;
  return chord.key === key && chord.ctrl === e.ctrlKey && chord.alt === e.altKey &&
    chord.shift === e.shiftKey && !e.metaKey;
}

// A chord as aria-keyshortcuts writes it: "Control+Shift+S". Its key names
// are KeyboardEvent.key's.
export function ariaShortcut(chord) {
  return [chord.ctrl && 'Control', chord.alt && 'Alt', chord.shift && 'Shift', chord.key]
    .filter(Boolean).join('+');
}
