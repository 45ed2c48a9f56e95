// Tab and Shift+Tab go round the tab order, past the controls that cannot
// take the focus now (hidden, disabled, or covered by the hex panel).

// The name of the control that the focus moves to from `current` (a name,
// or anything not in `order` when the focus is on none of them), going
// forwards or `backwards` round `order` past the names that `usable`
// refuses; null when no control can take it.
export function nextInTabOrder(order, usable, current, backwards) {
  const open = order.filter(usable);
  if (!open.length) return null;
  const at = open.indexOf(current);
  if (at < 0) return backwards ? open[open.length - 1] : open[0];
  const step = backwards ? -1 : 1;
  return open[(at + step + open.length) % open.length];
}
