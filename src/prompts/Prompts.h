#pragma once

#include <string>

namespace korvan {

// Options of the file dialogs that the window uses. Texts are UTF-8.
struct FileDialogRequest {
    std::string title;
    std::string filter;           // e.g. "Text files (*.txt)|*.TXT"
    std::string defaultExtension; // without the dot
    std::string fileName;         // the name offered, the one last chosen
    bool confirmOverwrite = false;
    bool hideReadOnly = true;
};

// The answers of a question box.
enum class Answer { Yes, No, Cancel };

// Every box and dialog goes through this interface, so tests record them
// instead of blocking on a modal window. Texts are UTF-8 and plain text,
// never rich text.
class Prompts {
public:
    virtual ~Prompts() = default;

    // Caption "Information", information icon, one OK button.
    virtual void information(const std::string& text) = 0;
    // Caption "Warnung", warning icon, one OK button.
    virtual void warning(const std::string& text) = 0;
    // Caption the application title, stop icon, one OK button. `message` is
    // the error's message before the full-stop rule.
    virtual void defaultError(const std::string& message) = 0;

    // The file name as chosen or typed, or an empty string when cancelled.
    // The dialogs neither add the default extension nor ask before
    // overwriting: the caller does both, so that a name that differs only in
    // the case of its extension finds the file meant.
    virtual std::string openFileName(const FileDialogRequest& request) = 0;
    virtual std::string saveFileName(const FileDialogRequest& request) = 0;
    // Asks, captioned with the save dialog's title, whether the existing
    // `fileName` is to be replaced; true for Yes. Prompts that cannot ask
    // keep the file.
    virtual bool confirmOverwrite(const FileDialogRequest&, const std::string&) { return false; }
    // Caption the application title, question icon, the buttons "Yes" and
    // "No" (access keys Y and N) and "Cancel"; Escape is Cancel. Prompts
    // that cannot ask answer Cancel, so that nothing is lost.
    virtual Answer askYesNoCancel(const std::string&) { return Answer::Cancel; }
};

// The default error box's text: the message with a full stop added when it is
// not empty and its last character's code lies above that of ".". In UTF-8 the
// last byte of a character beyond ASCII lies above it too.
inline std::string defaultErrorText(const std::string& message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + '.';
    return message;
}

} // namespace korvan
