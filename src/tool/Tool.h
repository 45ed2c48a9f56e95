#pragma once

#include <string>
#include <vector>

namespace korvan {

// Runs korvan-tool on its arguments (without the program name) and returns
// the exit status. Port commands need a QCoreApplication.
int runTool(const std::vector<std::string>& args);

} // namespace korvan
