#pragma once

#include "prompts/Prompts.h"
#include "tool/StandardOutput.h"

#include <cstdio>
#include <string>

namespace korvan {

// The boxes of the port component, written to standard error: korvan-tool
// has no window and must never wait for a click.
class ConsolePrompts : public Prompts {
public:
    void information(const std::string& text) override { print("", text); }
    void warning(const std::string& text) override { print("warning: ", text); }
    void defaultError(const std::string& message) override { print("", defaultErrorText(message)); }
    std::string openFileName(const FileDialogRequest&) override { return {}; }
    std::string saveFileName(const FileDialogRequest&) override { return {}; }

private:
    static void print(const char* kind, const std::string& text)
    {
        printStandardError("korvan-tool: %s%s\n", kind, text.c_str());
    }
};

} // namespace korvan
