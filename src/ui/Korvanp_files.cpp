// Loading and saving line files from the window: the "Load Text from File"
// and "Save to Text File" buttons and the File menu's "&Open" and
// "Save &As...".
#include "ui/Korvanp.h"

#include "linefile/LineFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace korvan::ui {

namespace {

const QString LineFileFilter = QStringLiteral("Text files (*.txt)|*.TXT");
const QString LineFileExtension = QStringLiteral("TXT");

FileDialogRequest lineFileRequest(const QString& title, const QString& lastFileName)
{
    FileDialogRequest request;
    request.title = title.toStdString();
    request.filter = LineFileFilter.toStdString();
    request.defaultExtension = LineFileExtension.toStdString();
    request.fileName = lastFileName.toStdString();
    request.hideReadOnly = true;
    return request;
}

std::string localPath(const QString& fileName)
{
    return QFile::encodeName(fileName).toStdString();
}

// The file meant by a name from a file dialog. A name without an extension
// gets the default one. On a disk that tells cases apart, an existing file
// whose name differs only in the case of that extension is the file meant
// ("f40" opens "f40.txt"), as it is where the names are one file; a new file
// gets the extension as given.
QString withDefaultExtension(const QString& fileName, const QString& extension)
{
    const QFileInfo typed(fileName);
    const QString name = typed.fileName();
    if (extension.isEmpty() || name.isEmpty())
        return fileName;
    QString wanted;
    if (!name.contains(u'.'))
        wanted = name + u'.' + extension;
    else if (typed.suffix().compare(extension, Qt::CaseInsensitive) == 0)
        wanted = name;
    else
        return fileName;
    const QString folder = fileName.left(fileName.size() - name.size());
    if (QFileInfo::exists(folder + wanted))
        return folder + wanted;
    const QString stem = wanted.left(wanted.size() - extension.size());
    const QStringList entries = typed.dir().entryList(QDir::AllEntries | QDir::System |
                                                      QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (entry.size() == wanted.size() && entry.startsWith(stem) &&
            entry.compare(wanted, Qt::CaseInsensitive) == 0)
            return folder + entry;
    }
    return folder + wanted;
}

} // namespace

void TForm01::LoadTextFile()
{
    const FileDialogRequest request =
        lineFileRequest(QStringLiteral("Open MIDI Text File"), m_openFileName);
    const QString typed = QString::fromStdString(m_prompts.openFileName(request));
    if (typed.isEmpty())
        return;
    const QString fileName = withDefaultExtension(typed, LineFileExtension);
    m_openFileName = fileName;

    // The whole file is read before the table is touched: a file that
    // cannot be read leaves the table, and the lines not saved yet, as they
    // were.
    const LineFileReadResult file = readLineFile(localPath(fileName));
    if (file.openError != 0) {
        m_prompts.warning(QStringLiteral("%1: Error %2 opening text file for reading ")
                              .arg(fileName, QString::number(file.openError))
                              .toStdString());
        return;
    }
    if (file.readError != 0) {
        throw std::runtime_error(QStringLiteral("%1: Error %2 reading text file")
                                     .arg(fileName, QString::number(file.readError))
                                     .toStdString());
    }
    m_lines.loadLines(file.lines);
}

void TForm01::SaveTextFile()
{
    m_lines.JustifyLbl();

    const QString fileName = chooseSaveFileName();
    if (fileName.isEmpty())
        return;
    m_saveFileName = fileName;

    const int count = m_lines.lastNonBlankLine();
    const AtomicWriteResult written =
        writeLineFile(localPath(fileName), m_lines.lineTable(), count);
    if (written.stage == AtomicWriteResult::Stage::Open) {
        m_prompts.warning(QStringLiteral("%1: Error %2 opening text file for writing ")
                              .arg(fileName, QString::number(written.error))
                              .toStdString());
        return;
    }
    m_lines.setLineCount(count);
    // A write that failed part-way is reported as the failure it is, never
    // as lines saved.
    if (!written.ok()) {
        QString text = QStringLiteral("%1: Error %2 writing text file")
                           .arg(fileName, QString::number(written.error));
        // Said in words only when the old contents could not be put back.
        if (written.damaged)
            text += QStringLiteral(" - ") + QString::fromStdString(describeWriteFailure(written));
        throw std::runtime_error(text.toStdString());
    }
    m_prompts.information(QStringLiteral("%1 line(s) saved to %2")
                              .arg(QString::number(count), fileName)
                              .toStdString());
}

QString TForm01::chooseSaveFileName()
{
    FileDialogRequest request = lineFileRequest(QStringLiteral("Save Text File"), m_saveFileName);
    request.confirmOverwrite = true;
    // A "No" to the overwrite question goes back to the dialog.
    for (;;) {
        const QString typed = QString::fromStdString(m_prompts.saveFileName(request));
        if (typed.isEmpty())
            return {};
        const QString fileName = withDefaultExtension(typed, LineFileExtension);
        if (!QFileInfo::exists(fileName) ||
            m_prompts.confirmOverwrite(request, fileName.toStdString()))
            return fileName;
        request.fileName = fileName.toStdString();
    }
}

} // namespace korvan::ui
