#pragma once

#include "prompts/Prompts.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <string>

// Records every box instead of showing it, so no test blocks on a modal box.
class RecordingPrompts : public korvan::Prompts {
public:
    enum class Box { Information, Warning, DefaultError, OpenFile, SaveFile, Overwrite };
    struct Shown {
        Box box;
        QString text; // for DefaultError the message before the full-stop rule,
                      // for Overwrite the file name asked about
    };
    // A file dialog's request, its UTF-8 texts as QString.
    struct Request {
        QString title;
        QString filter;
        QString defaultExtension;
        QString fileName;
        bool confirmOverwrite = false;
        bool hideReadOnly = true;
    };

    void information(const std::string& text) override
    {
        shown.append({Box::Information, QString::fromStdString(text)});
        if (failInformation)
            throw std::runtime_error("Information box failed");
    }
    void warning(const std::string& text) override
    {
        shown.append({Box::Warning, QString::fromStdString(text)});
    }
    void defaultError(const std::string& message) override
    {
        shown.append({Box::DefaultError, QString::fromStdString(message)});
    }
    std::string openFileName(const korvan::FileDialogRequest& request) override
    {
        record(Box::OpenFile, request);
        return openAnswer.toStdString();
    }
    std::string saveFileName(const korvan::FileDialogRequest& request) override
    {
        record(Box::SaveFile, request);
        return (saveAnswers.isEmpty() ? saveAnswer : saveAnswers.takeFirst()).toStdString();
    }
    bool confirmOverwrite(const korvan::FileDialogRequest&, const std::string& fileName) override
    {
        shown.append({Box::Overwrite, QString::fromStdString(fileName)});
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
    Request lastRequest;
    // Makes the information box raise, to drive a handler into the guard.
    bool failInformation = false;

private:
    void record(Box box, const korvan::FileDialogRequest& request)
    {
        shown.append({box, QString::fromStdString(request.title)});
        lastRequest = {QString::fromStdString(request.title),
                       QString::fromStdString(request.filter),
                       QString::fromStdString(request.defaultExtension),
                       QString::fromStdString(request.fileName),
                       request.confirmOverwrite,
                       request.hideReadOnly};
    }
};
