#pragma once

#include "prompts/Prompts.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

// Records every box instead of showing it, so no test blocks on a modal box.
class RecordingPrompts : public korvan::Prompts {
public:
    enum class Box { Information, Warning, DefaultError, OpenFile, SaveFile, Overwrite };
    struct Shown {
        Box box;
        QString text; // for DefaultError the message before the full-stop rule,
                      // for Overwrite the file name asked about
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
        return saveAnswers.isEmpty() ? saveAnswer : saveAnswers.takeFirst();
    }
    bool confirmOverwrite(const korvan::FileDialogRequest&, const QString& fileName) override
    {
        shown.append({Box::Overwrite, fileName});
        return overwriteAnswers.isEmpty() || overwriteAnswers.takeFirst();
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
    // Taken first, one per save dialog, before saveAnswer.
    QStringList saveAnswers;
    // The answers to the overwrite question, in turn; Yes once they run out.
    QList<bool> overwriteAnswers;
    korvan::FileDialogRequest lastRequest;
    // Makes the information box raise, to drive a handler into the guard.
    bool failInformation = false;
};
