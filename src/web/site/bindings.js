// The binding table as the page uses it: per control, the flags that the
// page's own event handling needs, and the window's keys (each row's text
// and its chord, read when the site was built).

// `rows` as layout.js carries them. A control's key runs its own handler
// (`keyRuns`); a menu item's key chooses the item.
export function readBindings(rows) {
  const flags = new Map();
  const keys = [];
  for (const row of rows) {
    flags.set(row.name, {preview: row.preview, windows1252: row.windows1252, covered: row.covered,
      pageDown: row.pageDown, pageUp: row.pageUp, key: row.key, chord: row.chord});
    if (row.chord) keys.push({name: row.name, chord: row.chord, menu: !row.keyRuns});
  }
  return {flags, keys};
}
