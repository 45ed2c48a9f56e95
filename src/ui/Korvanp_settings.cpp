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

// True when `path` names something that exists and is no regular file
// (after links). Qt would open it as a file: a FIFO blocks that open until
// someone writes to it, a device is read without end.
bool specialFile(const QString& path)
{
    struct stat status = {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && !S_ISREG(status.st_mode);
}

// The user's settings, or none when the file cannot be used; then the editor
// runs without remembering, and says so once. The file is checked before Qt
// opens it, as is the lock file that Qt takes beside it when writing. The
// one file named here is the only one read: no organisation-wide or system
// file comes in beside it.
std::unique_ptr<QSettings> userSettings()
{
    const QString path = settingsPath();
    if (path.isEmpty())
        return nullptr;
    for (const QString& file : {path, path + QStringLiteral(".lock")}) {
        if (!specialFile(file))
            continue;
        static QString toldOf;
        if (toldOf != file) {
            toldOf = file;
            qWarning().noquote() << QStringLiteral("korvan-editor: %1 is not a regular file; "
                                                   "the chosen port is not remembered.")
                                        .arg(file);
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

void rememberPort(const std::string& name)
{
    const auto settings = userSettings();
    if (!settings)
        return;
    settings->setValue(SettingsKey, nameBytes(name));
    settings->sync();
}

std::string SettingsPortMemory::rememberedPort()
{
    return ui::rememberedPort();
}

void SettingsPortMemory::rememberPort(const std::string& name)
{
    ui::rememberPort(name);
}

} // namespace korvan::ui
