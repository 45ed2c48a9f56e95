// Linked into the site's second program and layout writer (site-added/):
// the window's tables with a row added to each (AddedRows.h) stand before
// anything reads them, so that the page and the program both carry the rows.
#include "AddedRows.h"

namespace {

const korvan::test::AddedRows rows;
const bool installed = (rows.install(), true);

} // namespace
