#pragma once

#include "prompts/Prompts.h"

#include <cstdio>

namespace korvan {

// The boxes of the port component, written to standard error: korvan-tool
// has no window and must never wait for a click.
class ConsolePrompts : public Prompts {
public:
    void information(const QString& text) override { print("", text); }
    void warning(const QString& text) override { print("warning: ", text); }
    void defaultError(const QString& message) override { print("", defaultErrorText(message)); }
    QString openFileName(const FileDialogRequest&) override { return {}; }
    QString saveFileName(const FileDialogRequest&) override { return {}; }

private:
    static void print(const char* kind, const QString& text)
    {
        std::fprintf(stderr, "korvan-tool: %s%s\n", kind, text.toLocal8Bit().constData());
    }
};

} // namespace korvan
