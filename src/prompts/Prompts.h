#pragma once

#include <QString>
#include <QStringList>

namespace korvan {

// Options of the file dialogs that the window uses.
struct FileDialogRequest {
    QString title;
    QString filter;           // e.g. "Text files (*.txt)|*.TXT"
    QString defaultExtension; // without the dot
    QString fileName;         // the name offered, the one last chosen
    bool confirmOverwrite = false;
    bool hideReadOnly = true;
};

// Every box and dialog goes through this interface, so tests record them
// instead of blocking on a modal window. Texts are plain text, never rich text.
class Prompts {
public:
    virtual ~Prompts() = default;

    // Caption "Information", information icon, one OK button.
    virtual void information(const QString& text) = 0;
    // Caption "Warnung", warning icon, one OK button.
    virtual void warning(const QString& text) = 0;
    // Caption the application title, stop icon, one OK button. `message` is
    // the error's message before the full-stop rule.
    virtual void defaultError(const QString& message) = 0;

    // The file name as chosen or typed, or an empty string when cancelled.
    // The dialogs neither add the default extension nor ask before
    // overwriting: the caller does both, so that a name that differs only in
    // the case of its extension finds the file meant.
    virtual QString openFileName(const FileDialogRequest& request) = 0;
    virtual QString saveFileName(const FileDialogRequest& request) = 0;
    // Asks, captioned with the save dialog's title, whether the existing
    // `fileName` is to be replaced; true for Yes. Prompts that cannot ask
    // keep the file.
    virtual bool confirmOverwrite(const FileDialogRequest& request, const QString& fileName)
    {
        Q_UNUSED(request);
        Q_UNUSED(fileName);
        return false;
    }
};

// The default error box's text: the message with a full stop added when it is
// not empty and its last character's code lies above that of ".".
inline QString defaultErrorText(const QString& message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

} // namespace korvan
