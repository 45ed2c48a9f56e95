/*
 * Gives the byte spelling of a file name held by Qt: a plain encoding where nothing was lost, a
 * search of the folders part by part where U+FFFD stands in the name.
 */
#include "ui/LocalFileNames.h"

#include <QByteArray>
#include <QFile>

#include <dirent.h>

#include <memory>

namespace korvan::ui {

namespace {

constexpr QChar Replacement(0xFFFD);

// The one entry of folder whose name Qt reads as part; empty when none or
// several do.
QByteArray matchingEntry(const QByteArray& folder, const QString& part)
{
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(
        ::opendir(folder.isEmpty() ? "." : folder.constData()), ::closedir);
    if (!dir)
        return {};
    QByteArray found;
    int matches = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        if (QFile::decodeName(name) == part) {
            found = name;
            ++matches;
        }
    }
    // Two different byte names can decode to the same text, so a second match makes the answer
    // uncertain and counts as none.
    return matches == 1 ? found : QByteArray();
}

} // namespace

std::string localFileName(const QString& name)
{
    if (!name.contains(Replacement))
        return QFile::encodeName(name).toStdString();
    QByteArray path;
    const QStringList parts = name.split(u'/');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            path += '/';
        const QString& part = parts[i];
        QByteArray bytes = QFile::encodeName(part);
        if (part.contains(Replacement)) {
            // path already holds the earlier parts as real bytes with their slash, so the folder
            // opened is the true one; a relative first part searches ".".
            const QByteArray entry = matchingEntry(path, part);
            if (!entry.isEmpty())
                bytes = entry;
        }
        path += bytes;
    }
    return path.toStdString();
}

std::string localFileName(const QUrl& url)
{
    if (!url.isLocalFile())
        return {};
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
}

} // namespace korvan::ui
