#include "firmware/users/NormaliseUserTable.hpp"

#include <cstring>
#include <span>

#include "firmware/parameters/UserTableOps.hpp"

namespace {

template <std::size_t N>
void Terminate(char16_t (&field)[N]) {
  field[N - 1] = 0;
}

void MoveAccount(TUserTable& t, std::uint16_t to, std::uint16_t from) {
  std::memcpy(t.id[to], t.id[from], sizeof t.id[to]);
  std::memcpy(t.name[to], t.name[from], sizeof t.name[to]);
  t.level[to] = t.level[from];
  std::memcpy(t.password[to], t.password[from], sizeof t.password[to]);
  t.mustChange[to] = t.mustChange[from];
  t.expiry[to] = t.expiry[from];
  t.locked[to] = t.locked[from];
  std::memcpy(t.previous[to], t.previous[from], sizeof t.previous[to]);
  std::memset(t.id[from], 0, sizeof t.id[from]);
  std::memset(t.name[from], 0, sizeof t.name[from]);
  t.level[from] = 0;
  std::memset(t.password[from], 0, sizeof t.password[from]);
  t.mustChange[from] = 0;
  t.expiry[from] = 0;
  t.locked[from] = 0;
  std::memset(t.previous[from], 0, sizeof t.previous[from]);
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
    if (i != next) MoveAccount(t, next, i);
    ++next;
  }
  vt::params::SortUserTable(t, {});
}
