#pragma once

#include "tool/Commands.h"

#include <string>
#include <vector>

namespace korvan {

// Runs korvan-tool on its arguments (without the program name) and returns
// the exit status. Without back ends in `context` the port commands use the
// machine's.
int runTool(const std::vector<std::string>& args, ToolContext context = {});

// What main does: holds the standard descriptors and runs the arguments after
// argv[0].
int runToolMain(int argc, char** argv, ToolContext context = {});

} // namespace korvan
