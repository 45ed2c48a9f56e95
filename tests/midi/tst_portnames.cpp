// The names ports are shown by, count after count: a name that two ports
// share is tagged on the one seen later, a port keeps its name for as long
// as it is listed, and a newcomer never takes the name of a port still there.

#include "CaseNames.h"
#include "midi/PortNames.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

using namespace korvan;
using korvan::test::RowName;

namespace {

// One port of a count: the system's id of it and its full name.
struct Port {
    std::string id;
    std::string full;
};

struct Round {
    std::vector<Port> ports;
    std::vector<std::string> shown;
};

struct NamingCase {
    std::string name;
    std::vector<Round> rounds;
};

void PrintTo(const NamingCase& c, std::ostream* os)
{
    *os << c.name;
}

class PortNaming : public testing::TestWithParam<NamingCase> {};

// Each round is one count; the names shown at the previous one are found by
// the port's id, as a system does.
TEST_P(PortNaming, CountAfterCount)
{
    std::map<std::string, std::string> before;
    int round = 0;
    for (const Round& r : GetParam().rounds) {
        SCOPED_TRACE("count " + std::to_string(++round));
        std::vector<ListedName> listed;
        for (const Port& port : r.ports) {
            const auto it = before.find(port.id);
            listed.push_back({port.full, it == before.end()
                                             ? std::nullopt
                                             : std::optional<std::string>(it->second)});
        }
        const std::vector<std::string> shown = shownPortNames(listed);
        EXPECT_EQ(shown, r.shown);
        before.clear();
        for (std::size_t i = 0; i < r.ports.size() && i < shown.size(); ++i)
            before[r.ports[i].id] = shown[i];
    }
}

INSTANTIATE_TEST_SUITE_P(
    PortNames, PortNaming,
    testing::Values(NamingCase{"NoPorts", {{{}, {}}}},
                    NamingCase{"DistinctNamesAsTheyAre", {{{{"1", "a"}, {"2", "b"}}, {"a", "b"}}}},
                    NamingCase{"SharedNameTaggedOnLaterPorts",
                               {{{{"1", "t"}, {"2", "t"}, {"3", "t"}}, {"t", "t ~2", "t ~3"}}}},
                    NamingCase{"FullNameThatLooksLikeATag",
                               {{{{"1", "t ~2"}, {"2", "t"}, {"3", "t"}}, {"t ~2", "t", "t ~3"}}}},
                    NamingCase{"TagStaysWhenItsTwinGoesAndNewcomerTakesTheFreeName",
                               {{{{"1", "t"}, {"2", "t"}}, {"t", "t ~2"}},
                                {{{"2", "t"}, {"3", "t"}}, {"t ~2", "t"}},
                                {{{"2", "t"}, {"3", "t"}, {"4", "t"}}, {"t ~2", "t", "t ~3"}}}},
                    NamingCase{"NewcomerListedFirstDoesNotTakeAKeptName",
                               {{{{"1", "t"}}, {"t"}}, {{{"2", "t"}, {"1", "t"}}, {"t ~2", "t"}}}},
                    NamingCase{"PortKeepsItsNameWhenItsFullNameChanges",
                               {{{{"1", "a"}}, {"a"}}, {{{"1", "b"}, {"2", "a"}}, {"a", "a ~2"}}}},
                    NamingCase{"PortThatWentAndCameBackIsNamedAnew",
                               {{{{"1", "t"}, {"2", "t"}}, {"t", "t ~2"}},
                                {{{"1", "t"}}, {"t"}},
                                {{{"1", "t"}, {"2", "t"}}, {"t", "t ~2"}}}}),
    RowName());

} // namespace
