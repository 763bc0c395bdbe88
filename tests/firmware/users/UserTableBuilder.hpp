#pragma once
// Builds user tables for the tests: accounts at given positions, texts
// copied into their columns.

#include <algorithm>
#include <string>
#include <string_view>

#include "firmware/core/TUserTable.hpp"

namespace usertest {

template <std::size_t N>
void Put(char16_t (&field)[N], std::u16string_view text) {
    std::fill(std::begin(field), std::end(field), char16_t{0});
    std::copy_n(text.begin(), std::min(text.size(), N - 1), field);
}

inline void Account(TUserTable& t, std::uint16_t position, std::u16string_view id, std::u16string_view name,
                    std::uint16_t level, std::u16string_view password) {
    Put(t.id[position], id);
    Put(t.name[position], name);
    t.level[position] = level;
    Put(t.password[position], password);
}

inline std::string Id(const TUserTable& t, std::uint16_t position) {
    std::string s;
    for (std::size_t i = 0; i < kUserIdUnits && t.id[position][i] != 0; ++i)
        s.push_back(static_cast<char>(t.id[position][i]));
    return s;
}

// The IDs before the first empty one, joined by commas.
inline std::string Ids(const TUserTable& t) {
    std::string s;
    for (std::uint16_t i = 0; i < MAX_USER && t.id[i][0] != 0; ++i) s += (i ? "," : "") + Id(t, i);
    return s;
}

}  // namespace usertest
