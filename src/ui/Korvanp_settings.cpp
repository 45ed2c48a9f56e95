// The remembered port in the user's settings: where the Qt editor keeps the
// port that the user last chose between runs.
#include "ui/Korvanp.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include <memory>
#include <string>

#include <sys/stat.h>

namespace korvan::ui {

namespace {

const QString SettingsKey = QStringLiteral("midi/outputPort");

QByteArray nameBytes(const std::string& name)
{
    return QByteArray(name.data(), static_cast<qsizetype>(name.size()));
}

// The user's settings file of the editor, where the system keeps them
// (~/.config/korvan/korvan-editor.conf on Linux); empty when there is no
// such place.
QString settingsPath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return folder.isEmpty() ? folder : folder + QStringLiteral("/korvan/korvan-editor.conf");
}

// Larger than any settings file the editor writes by far: such a file is
// not read, so that it cannot cost the run its size in memory.
constexpr qint64 LargestSettingsFile = 1024 * 1024;

// Why `path`, when it exists, cannot be the settings file; empty when it can
// (or does not exist yet). Looked at after links and before Qt opens it: Qt
// would open anything as a file (a FIFO blocks that open until someone
// writes to it, a device is read without end) and reads the whole file in.
QString whyUnusable(const QString& path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("%1 is not a regular file").arg(path);
    if (status.st_size > LargestSettingsFile)
        return QStringLiteral("%1 is larger than 1 MiB, more than any settings file of the "
                              "editor")
            .arg(path);
    return {};
}

// Why the latest rememberPort did not keep the name; empty when it did.
QString notRemembered;

// The user's settings, or none when the file cannot be used; then the editor
// runs without remembering, and says so once per file on standard error. The
// file is checked before Qt opens it, as is the lock file that Qt takes
// beside it when writing. The one file named here is the only one read: no
// organisation-wide or system file comes in beside it.
std::unique_ptr<QSettings> userSettings()
{
    const QString path = settingsPath();
    if (path.isEmpty())
        return nullptr;
    for (const QString& file : {path, path + QStringLiteral(".lock")}) {
        const QString why = whyUnusable(file);
        if (why.isEmpty())
            continue;
        notRemembered =
            QStringLiteral("The chosen port is not remembered for the next run: %1.").arg(why);
        static QString toldOf;
        if (toldOf != file) {
            toldOf = file;
            qWarning().noquote()
                << QStringLiteral("korvan-editor: %1; the chosen port is not remembered.").arg(why);
        }
        return nullptr;
    }
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

} // namespace

std::string rememberedPort()
{
    const auto settings = userSettings();
    return settings ? settings->value(SettingsKey).toByteArray().toStdString() : std::string();
}

std::string rememberPort(const std::string& name)
{
    notRemembered.clear();
    const auto settings = userSettings();
    if (!settings)
        return notRemembered.toStdString();
    settings->setValue(SettingsKey, nameBytes(name));
    settings->sync();
    if (settings->status() == QSettings::NoError)
        return {};
    // A folder on the way that may not be written or made (or is a plain
    // file), a file that may not be written: said once per run here, and in
    // the window by its first pick.
    const QString path = settingsPath();
    notRemembered =
        QStringLiteral("The chosen port is not remembered for the next run: %1 cannot be written.")
            .arg(path);
    static bool told = false;
    if (!told) {
        told = true;
        qWarning().noquote() << QStringLiteral(
                                    "korvan-editor: %1 cannot be written; the chosen port is not "
                                    "remembered.")
                                    .arg(path);
    }
    return notRemembered.toStdString();
}

std::string SettingsPortMemory::rememberedPort()
{
    return ui::rememberedPort();
}

void SettingsPortMemory::rememberPort(const std::string& name)
{
    m_whyNotRemembered = ui::rememberPort(name);
}

std::string SettingsPortMemory::whyNotRemembered()
{
    return m_whyNotRemembered;
}

} // namespace korvan::ui
