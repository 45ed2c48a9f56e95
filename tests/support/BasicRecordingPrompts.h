#pragma once

#include "prompts/Prompts.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvan::test {

// The string and list types a recording keeps its texts in, and how they
// meet the UTF-8 of the prompts: the standard library's here, Qt's for the
// window's tests (RecordingPrompts.h).
struct StdTexts {
    using String = std::string;
    template <typename T> using List = std::vector<T>;
    static String fromUtf8(const std::string& text) { return text; }
    static std::string toUtf8(const String& text) { return text; }
};

// Records every box instead of showing it, so no test blocks on a modal box.
template <typename Texts> class BasicRecordingPrompts : public korvan::Prompts {
public:
    using String = typename Texts::String;
    template <typename T> using List = typename Texts::template List<T>;

    enum class Box { Information, Warning, DefaultError, OpenFile, SaveFile, Overwrite, Question };
    struct Shown {
        Box box;
        String text; // for DefaultError the message before the full-stop rule,
                     // for Overwrite the file name asked about
    };
    // A file dialog's request.
    struct Request {
        String title;
        String filter;
        String defaultExtension;
        String fileName;
        bool confirmOverwrite = false;
        bool hideReadOnly = true;
    };

    void information(const std::string& text) override
    {
        shown.push_back({Box::Information, Texts::fromUtf8(text)});
        if (failInformation)
            throw std::runtime_error("Information box failed");
    }
    void warning(const std::string& text) override
    {
        shown.push_back({Box::Warning, Texts::fromUtf8(text)});
    }
    void defaultError(const std::string& message) override
    {
        shown.push_back({Box::DefaultError, Texts::fromUtf8(message)});
    }
    std::string openFileName(const korvan::FileDialogRequest& request) override
    {
        record(Box::OpenFile, request);
        return Texts::toUtf8(openAnswer);
    }
    std::string saveFileName(const korvan::FileDialogRequest& request) override
    {
        record(Box::SaveFile, request);
        String answer = saveAnswer;
        if (!saveAnswers.empty()) {
            answer = saveAnswers.front();
            saveAnswers.erase(saveAnswers.begin());
        }
        runMeanwhile(Box::SaveFile);
        return Texts::toUtf8(answer);
    }
    bool confirmOverwrite(const korvan::FileDialogRequest&, const std::string& fileName) override
    {
        shown.push_back({Box::Overwrite, Texts::fromUtf8(fileName)});
        if (overwriteAnswers.empty())
            return true;
        const bool answer = overwriteAnswers.front();
        overwriteAnswers.erase(overwriteAnswers.begin());
        return answer;
    }

    korvan::Answer askYesNoCancel(const std::string& text) override
    {
        shown.push_back({Box::Question, Texts::fromUtf8(text)});
        korvan::Answer answer = korvan::Answer::Cancel;
        if (!questionAnswers.empty()) {
            answer = questionAnswers.front();
            questionAnswers.erase(questionAnswers.begin());
        }
        runMeanwhile(Box::Question);
        return answer;
    }

    // The texts of the boxes of one kind, in the order shown.
    List<String> texts(Box box) const
    {
        List<String> result;
        for (const Shown& s : shown)
            if (s.box == box)
                result.push_back(s.text);
        return result;
    }

    List<Shown> shown;
    // What the file dialogs answer; empty is a cancelled dialog.
    String openAnswer;
    String saveAnswer;
    // Taken first, one per save dialog, before saveAnswer.
    List<String> saveAnswers;
    // The answers to the overwrite question, in turn; Yes once they run out.
    List<bool> overwriteAnswers;
    // The answers to the yes/no/cancel questions, in turn; Cancel once they
    // run out.
    List<korvan::Answer> questionAnswers;
    Request lastRequest;
    // Makes the information box raise, to drive a handler into the guard.
    bool failInformation = false;
    // What the user does while the first question (or save dialog) is open,
    // its answer already taken: run once, then cleared.
    Box meanwhileIn = Box::Question;
    std::function<void()> meanwhile;

private:
    void runMeanwhile(Box box)
    {
        if (!meanwhile || box != meanwhileIn)
            return;
        const std::function<void()> run = std::move(meanwhile);
        meanwhile = nullptr;
        run();
    }
    void record(Box box, const korvan::FileDialogRequest& request)
    {
        shown.push_back({box, Texts::fromUtf8(request.title)});
        lastRequest = {Texts::fromUtf8(request.title),
                       Texts::fromUtf8(request.filter),
                       Texts::fromUtf8(request.defaultExtension),
                       Texts::fromUtf8(request.fileName),
                       request.confirmOverwrite,
                       request.hideReadOnly};
    }
};

// For the tests that know no toolkit; named apart from the Qt one
// (RecordingPrompts.h), whose users may say `using namespace korvan::test`.
using StdRecordingPrompts = BasicRecordingPrompts<StdTexts>;

} // namespace korvan::test
