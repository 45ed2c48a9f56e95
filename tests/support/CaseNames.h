#pragma once

// Tables of cases for GoogleTest: each row has a `name` that says what the
// case is, and the test of each row is named after it.

#include <gtest/gtest.h>

#include <string>

namespace korvan::test {

// GoogleTest allows letters, digits and underscores in a test's name: every
// run of other characters becomes one underscore.
inline std::string caseName(const std::string& text)
{
    std::string name;
    for (const char c : text) {
        const bool allowed =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (allowed)
            name += c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name;
}

// The name generator for INSTANTIATE_TEST_SUITE_P over a table of rows.
struct RowName {
    template <typename Row> std::string operator()(const testing::TestParamInfo<Row>& info) const
    {
        return caseName(info.param.name);
    }
};

} // namespace korvan::test
