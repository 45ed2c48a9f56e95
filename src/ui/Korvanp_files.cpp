// Loading and saving line files from the window: the "Load Text from File"
// and "Save to Text File" buttons and the File menu's "&Open" and
// "Save &As...".
#include "ui/Korvanp.h"

#include "linefile/LineFile.h"

#include <QFile>

#include <stdexcept>

namespace korvan::ui {

namespace {

const QString LineFileFilter = QStringLiteral("Text files (*.txt)|*.TXT");
const QString LineFileExtension = QStringLiteral("TXT");

FileDialogRequest lineFileRequest(const QString& title, const QString& lastFileName)
{
    FileDialogRequest request;
    request.title = title;
    request.filter = LineFileFilter;
    request.defaultExtension = LineFileExtension;
    request.fileName = lastFileName;
    request.hideReadOnly = true;
    return request;
}

std::string localPath(const QString& fileName)
{
    return QFile::encodeName(fileName).toStdString();
}

} // namespace

void TForm01::LoadTextFile()
{
    const QString fileName = m_prompts.openFileName(
        lineFileRequest(QStringLiteral("Open MIDI Text File"), m_openFileName));
    if (fileName.isEmpty())
        return;
    m_openFileName = fileName;

    // The whole file is read before the table is touched: a file that
    // cannot be read leaves the table, and the lines not saved yet, as they
    // were.
    const LineFileReadResult file = ReadLineFile(localPath(fileName));
    if (file.openError != 0) {
        m_prompts.warning(QStringLiteral("%1: Error %2 opening text file for reading ")
                              .arg(fileName, QString::number(file.openError)));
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

    FileDialogRequest request = lineFileRequest(QStringLiteral("Save Text File"), m_saveFileName);
    request.confirmOverwrite = true;
    const QString fileName = m_prompts.saveFileName(request);
    if (fileName.isEmpty())
        return;
    m_saveFileName = fileName;

    const int count = m_lines.lastNonBlankLine();
    const AtomicWriteResult written =
        WriteLineFile(localPath(fileName), m_lines.lineTable(), count);
    if (written.stage == AtomicWriteResult::Stage::Open) {
        m_prompts.warning(QStringLiteral("%1: Error %2 opening text file for writing ")
                              .arg(fileName, QString::number(written.error)));
        return;
    }
    m_lines.setLineCount(count);
    // A write that failed part-way is reported as the failure it is, never
    // as lines saved.
    if (!written.ok()) {
        throw std::runtime_error(QStringLiteral("%1: Error %2 writing text file")
                                     .arg(fileName, QString::number(written.error))
                                     .toStdString());
    }
    m_prompts.information(
        QStringLiteral("%1 line(s) saved to %2").arg(QString::number(count), fileName));
}

} // namespace korvan::ui
