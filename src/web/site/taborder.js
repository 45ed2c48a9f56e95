// Tab and Shift+Tab go round the tab order, past the controls that cannot
// take the focus now: the step of the window's own rule (nextInTabOrder of
// the form's layout), over the order and the view's tab stops that
// layout.js carries.

// The name of the control that the focus moves to from `current` (a name,
// or anything not in `order` when the focus is on none of them), going
// forwards or `backwards` round `order` from where `current` stands, past
// the names that `usable` refuses; from outside the order the first, or
// backwards the last, usable name. null when no control can take it.
export function nextInTabOrder(order, usable, current, backwards) {
  const count = order.length;
  let at = order.indexOf(current);
  if (at < 0) at = backwards ? 0 : count - 1;
  for (let step = 1; step <= count; ++step) {
    const next = order[(((at + (backwards ? -step : step)) % count) + count) % count];
    if (usable(next)) return next;
  }
  return null;
}
