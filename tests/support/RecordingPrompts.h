#pragma once

#include "prompts/Prompts.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

// Records every box instead of showing it, so no test blocks on a modal box.
class RecordingPrompts : public korvan::Prompts {
public:
    enum class Box { Information, Warning, DefaultError, OpenFile, SaveFile };
    struct Shown {
        Box box;
        QString text; // for DefaultError the message before the full-stop rule
    };

    void information(const QString& text) override
    {
        shown.append({Box::Information, text});
        if (failInformation)
            throw std::runtime_error("Information box failed");
    }
    void warning(const QString& text) override { shown.append({Box::Warning, text}); }
    void defaultError(const QString& message) override
    {
        shown.append({Box::DefaultError, message});
    }
    QString openFileName(const korvan::FileDialogRequest& request) override
    {
        shown.append({Box::OpenFile, request.title});
        lastRequest = request;
        return openAnswer;
    }
    QString saveFileName(const korvan::FileDialogRequest& request) override
    {
        shown.append({Box::SaveFile, request.title});
        lastRequest = request;
        return saveAnswer;
    }

    // The texts of the boxes of one kind, in the order shown.
    QStringList texts(Box box) const
    {
        QStringList result;
        for (const Shown& s : shown)
            if (s.box == box)
                result << s.text;
        return result;
    }

    QList<Shown> shown;
    // What the file dialogs answer; empty is a cancelled dialog.
    QString openAnswer;
    QString saveAnswer;
    korvan::FileDialogRequest lastRequest;
    // Makes the information box raise, to drive a handler into the guard.
    bool failInformation = false;
};
