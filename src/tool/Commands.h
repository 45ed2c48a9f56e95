#pragma once

#include <string>
#include <vector>

namespace korvan {

// Each korvan-tool command takes its arguments (after the command word) and
// returns the process exit status.
int RunTelegramCommand(const std::vector<std::string>& args);
int RunPortsCommand(const std::vector<std::string>& args);
int RunSendCommand(const std::vector<std::string>& args);

} // namespace korvan
