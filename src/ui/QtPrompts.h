#pragma once

#include "prompts/Prompts.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace korvan::ui {

// The real boxes and file dialogs: modal, plain text only, one OK button.
class QtPrompts : public Prompts {
public:
    // The boxes are centred over `parent` once it is set; it may be null.
    void setParentWindow(QWidget* parent) { m_parent = parent; }

    void information(const std::string& text) override;
    void warning(const std::string& text) override;
    void defaultError(const std::string& message) override;
    std::string openFileName(const FileDialogRequest& request) override;
    std::string saveFileName(const FileDialogRequest& request) override;
    bool confirmOverwrite(const FileDialogRequest& request, const std::string& fileName) override;
    Answer askYesNoCancel(const std::string& text) override;

    // The yes/no/cancel box, not yet run; public for the tests.
    static QMessageBox* makeQuestionBox(QWidget* parent, const QString& text);

    // The box as the three kinds show it, not yet run; public for the tests.
    static QMessageBox* makeBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                const QString& text);
    // "Text files (*.txt)|*.TXT" (pairs separated by "|") as a Qt name filter list.
    static QString qtNameFilter(const QString& filter);
    // Line breaks of any kind (CR, LF, CR LF) as Qt's label shows them.
    static QString displayLines(const QString& text);

private:
    void show(QMessageBox::Icon icon, const QString& caption, const QString& text);
    QPointer<QWidget> m_parent;
};

} // namespace korvan::ui
