/*
 * Gives listed ports distinct new names in two passes: names already shown are claimed first, so
 * even a newcomer earlier in the list cannot take one.
 */
#include "midi/PortNames.h"

#include <algorithm>

namespace korvan {

std::vector<std::string> shownPortNames(const std::vector<ListedName>& ports)
{
    std::vector<std::string> shown(ports.size());
    std::vector<std::string> taken;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        if (ports[i].shown) {
            shown[i] = *ports[i].shown;
            taken.push_back(shown[i]);
        }
    }
    for (std::size_t i = 0; i < ports.size(); ++i) {
        if (ports[i].shown)
            continue;
        std::string name = ports[i].full;
        // With "A" and "A ~2" taken, a new "A" becomes "A ~3".
        for (int tag = 2; std::find(taken.begin(), taken.end(), name) != taken.end(); ++tag)
            name = ports[i].full + " ~" + std::to_string(tag);
        shown[i] = name;
        taken.push_back(name);
    }
    return shown;
}

} // namespace korvan
