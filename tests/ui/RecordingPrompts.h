#pragma once

#include "prompts/Prompts.h"

#include <QList>
#include <QString>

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
        return {};
    }
    QString saveFileName(const korvan::FileDialogRequest& request) override
    {
        shown.append({Box::SaveFile, request.title});
        return {};
    }

    QList<Shown> shown;
    // Makes the information box raise, to drive a handler into the guard.
    bool failInformation = false;
};
