/*
 * Repairs a user table in place: one forward pass with a read and a write index closes the gaps
 * before the shared sort runs.
 */
#include "firmware/users/NormaliseUserTable.hpp"

#include "firmware/parameters/UserTableOps.hpp"

namespace {

template <std::size_t N>
void Terminate(char16_t (&field)[N]) {
    field[N - 1] = 0;
}

}  // namespace

void NormaliseUserTable(TUserTable& t) {
    Terminate(t.addId);
    Terminate(t.addName);
    Terminate(t.addPassword);
    for (std::uint16_t i = 0; i < MAX_USER; ++i) {
        Terminate(t.id[i]);
        Terminate(t.name[i]);
        Terminate(t.password[i]);
        for (auto& previous : t.previous[i]) Terminate(previous);
    }
    std::uint16_t next = 0;
    for (std::uint16_t i = 0; i < MAX_USER; ++i) {
        if (t.id[i][0] == 0) continue;
        // With IDs at 0, 2 and 3, account 2 moves to 1, then 3 to 2; next never passes i.
        if (i != next) {
            vt::params::CopyAccount(t, next, i);
            vt::params::ClearAccount(t, i, false);
        }
        ++next;
    }
    vt::params::SortUserTable(t, {});
}
