#pragma once

#include <optional>
#include <string>
#include <vector>

namespace korvan {

// One port as a count of the ports lists it: the name its system gives it,
// and the name it was shown by at the previous count if it was listed then.
struct ListedName {
    std::string full;
    std::optional<std::string> shown;
};

// The name each port is shown by, in the order given: a port listed before
// keeps its name; any other is shown by its full name, tagged (" ~2",
// " ~3", ...) when another port already goes by that name. So a name leads to
// the same port for as long as that port exists, and a newcomer never takes
// the name of a port that is still there.
std::vector<std::string> shownPortNames(const std::vector<ListedName>& ports);

} // namespace korvan
