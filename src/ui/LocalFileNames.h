#pragma once

#include <QString>
#include <QUrl>

#include <string>

namespace korvan::ui {

// A file's name as the system spells it: its own bytes, which need not be
// UTF-8. Qt's strings cannot hold a byte that is not UTF-8 (it becomes
// U+FFFD), so a name that went through one is looked up again: each part
// that holds U+FFFD is the one entry of its folder whose name Qt reads the
// same way. A name no entry matches, or more than one, stays as Qt spells it.
std::string localFileName(const QString& name);

// The bytes of a file: URL's path (a drop), from its percent-encoding, which
// keeps them whatever they are; other URLs give nothing.
std::string localFileName(const QUrl& url);

} // namespace korvan::ui
