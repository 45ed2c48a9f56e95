// The binding table as the page uses it: per control, the flags that the
// page's own event handling needs, and the window's keys.
import {parseKey} from './keys.js';

// `rows` as layout.js carries them. A control's key runs its own handler
// (`keyRuns`); a menu item's key chooses the item.
export function readBindings(rows) {
  const flags = new Map();
  const keys = [];
  for (const row of rows) {
    flags.set(row.name, {preview: row.preview, windows1252: row.windows1252, covered: row.covered,
      pageDown: row.pageDown, pageUp: row.pageUp, key: row.key});
    if (row.key) keys.push({name: row.name, chord: parseKey(row.key), menu: !row.keyRuns});
  }
  return {flags, keys};
}
