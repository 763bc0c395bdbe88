/*
 * Turns a byte string into one run of CUserManagement. The first bytes become a user table, the
 * next a persistent block, a few more choose the clock, the format and the way the table goes in,
 * and the rest drive up to 400 operations. The block is written into a memory image beforehand,
 * and the object gets a store opened on that image. Before each operation the live table is copied
 * out, so arguments can be taken from the accounts as they stand at that moment. A table handed in
 * through ReplaceUserTable is checked at once, and a broken rule ends the process with a trap.
 */
#include "firmware/users/UserManagementFuzz.hpp"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/MemoryImage.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/parameters/UserTableOps.hpp"
#include "firmware/users/CUserManagement.hpp"
#include "support/FakeClock.hpp"
#include "support/FakeConfigData.hpp"

namespace {

// Reads the input's bytes in order; zeros once they run out.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}
    bool More() const { return at < size; }
    std::uint8_t Byte() { return at < size ? data[at++] : 0; }
    std::uint16_t Word() { return static_cast<std::uint16_t>(Byte() | (Byte() << 8)); }
    void Fill(void* out, std::size_t bytes) {
        std::memset(out, 0, bytes);
        // Once at has passed size, size - at would wrap to a huge number, hence the test first.
        // With 10 bytes left and 16 asked for, n is 10 and the last 6 stay zero.
        const std::size_t n = at < size ? std::min(bytes, size - at) : 0;
        if (n > 0) std::memcpy(out, data + at, n);
        // Moves on by the whole request even past the end, so More turns false and Byte gives
        // zeros from then on.
        at += bytes;
    }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};

// An ID or password argument: a text of the table, the same with a unit
// more, or a short text of the input.
std::u16string Text(Input& in, const TUserTable& table, bool password) {
    const std::uint8_t kind = in.Byte();
    // Gives 0 to MAX_USER + 1; the two values past the last position lead to a text made of input
    // bytes.
    const std::uint16_t position = static_cast<std::uint16_t>(in.Byte() % (MAX_USER + 2));
    std::u16string text;
    if (kind % 4 != 3 && position < MAX_USER) {
        const char16_t* field = password ? table.password[position] : table.id[position];
        const std::size_t units = password ? kUserPasswordUnits : kUserIdUnits;
        // Stops one unit before the field's end, since a table loaded raw may hold a text without
        // a terminator.
        for (std::size_t i = 0; i < units - 1 && field[i] != 0; ++i) text.push_back(field[i]);
        if (kind % 4 == 1) text.push_back(u'x');
    } else {
        const std::uint8_t length = in.Byte() % 14;
        // A unit costs one byte for a space, or two for a value from 0x41 to 0x7A. The length of 0
        // to 13 can exceed the 8 units an ID holds and the 10 of a password.
        for (std::uint8_t i = 0; i < length; ++i)
            text.push_back(static_cast<char16_t>(in.Byte() % 4 == 0 ? 0x20 : 0x41 + in.Byte() % 58));
    }
    return text;
}

// A table handed in comes out terminated, without gaps and sorted.
void CheckHandedIn(CUserManagement& users) {
    TUserTable t;
    users.CopyUserTable(t);
    bool gap = false;
    for (std::uint16_t i = 0; i < MAX_USER; ++i) {
        if (t.id[i][kUserIdUnits - 1] != 0 || t.name[i][kUserNameUnits - 1] != 0 ||
            t.password[i][kUserPasswordUnits - 1] != 0)
            __builtin_trap();
        for (const auto& previous : t.previous[i])
            if (previous[kUserPasswordUnits - 1] != 0) __builtin_trap();
        // The first empty ID marks the end of the accounts; a filled one after it means a gap was
        // left.
        if (t.id[i][0] == 0)
            gap = true;
        else if (gap)
            __builtin_trap();
        // Only a greater predecessor traps, so equal IDs next to each other are accepted.
        if (i > 0 && t.id[i][0] != 0 && vt::params::CompareUserIds(t.id[i - 1], t.id[i]) > 0) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    TUserTable table;
    in.Fill(&table, sizeof table);
    std::vector<std::uint8_t> block(kFuzzBlockBytes);
    in.Fill(block.data(), block.size());
    const std::uint8_t how = in.Byte();

    std::vector<std::uint8_t> image(16 * 1024, 0);
    {
        // This manager lives only in the inner block, so the object later works on a store opened
        // anew over an image that already holds the bytes.
        CSRAMMgr store(ImageOf(image));
        std::uint8_t* stored = nullptr;
        if (store.AllocSRAMVar(TVarUserManagement::kKey, TVarUserManagement::kSize, &stored) >= 0 && stored != nullptr)
            std::memcpy(stored, block.data(), block.size());
    }
    CSRAMMgr store(ImageOf(image));
    FakeClock clock;
    // The time counts in days: a word of 1000 and a byte of 128 give 40001.5. The lowest start is
    // day 1.
    clock.now = 1.0 + static_cast<double>(in.Word()) * 40.0 + in.Byte() / 256.0;
    FakeConfigData config;
    const std::uint8_t format[2] = {2, static_cast<std::uint8_t>(in.Byte() % 6)};
    auto users = std::make_unique<CUserManagement>(format, 0, &store);
    // The two remainders are independent, so a run without a clock occurs with both ways of
    // loading: 2 leaves the clock out and replaces the table, 5 leaves it out and loads raw.
    if (how % 3 != 2) users->StoreItsIClock(&clock);
    users->StoreItsIConfigData(&config);
    if (how % 2 == 0) {
        users->ReplaceUserTable(table);
        CheckHandedIn(*users);
    } else {
        std::memcpy(users->GetUserTable(), &table, sizeof table);  // a raw load, as through the table's address
    }

    std::uint16_t out = 0;
    char16_t id[kUserIdUnits];
    char16_t name[kUserNameUnits];
    std::uint16_t level = 0;
    for (int steps = 0; in.More() && steps < 400; ++steps) {
        TUserTable live;
        users->CopyUserTable(live);
        const std::uint8_t op = in.Byte();
        switch (op % 20) {
            case 0: {
                const TUserSettings s{static_cast<std::uint8_t>(in.Byte() % 3),
                                      static_cast<std::uint8_t>(in.Byte() % 3), 0, 1020};
                users->ApplySettings(&s);
                break;
            }
            case 1:
                users->LoginWithPassword(Text(in, live, false).c_str(), Text(in, live, true).c_str(), &out);
                break;
            case 2:
                users->LogoutWithPassword(Text(in, live, false).c_str(), Text(in, live, true).c_str(), &out);
                break;
            case 3:
                users->LoginUser(Text(in, live, false).c_str(), Text(in, live, true).c_str(), &out);
                break;
            case 4: {
                // Named strings fix the order in which the three texts take their bytes, and let
                // the old or the new one be passed again as the repeated password.
                const std::u16string who = Text(in, live, false);
                const std::u16string old = Text(in, live, true);
                const std::u16string fresh = Text(in, live, true);
                users->ChangePassword(who.c_str(), old.c_str(), fresh.c_str(),
                                      in.Byte() % 4 ? fresh.c_str() : old.c_str(), in.Byte() % 2, &out);
                break;
            }
            case 5:
                users->CheckUserPassword(Text(in, live, false).c_str(), Text(in, live, true).c_str(), name);
                break;
            case 6:
                users->AutoLogout();
                break;
            case 7:
                users->RevalidateUsers();
                break;
            case 8:
                // The position is a whole byte, so values up to 255 go far beyond the table.
                users->UserHasRight(in.Byte(), in.Byte() % 8);
                break;
            case 9:
                users->CurrentUserHasRight(in.Byte() % 8);
                break;
            case 10:
                users->GetCurrentUser(id, name, &level);
                break;
            case 11:
                (void)users->GetUserIdAt(in.Byte());
                (void)users->GetUserNameAt(in.Byte());
                break;
            case 12:
                (void)users->GetPassword(Text(in, live, false).c_str());
                break;
            case 13:
                users->CheckNewPassword(Text(in, live, false).c_str(), Text(in, live, true).c_str());
                break;
            case 14:
                users->GetAutoLogoutSeconds();
                users->CountUsers();
                users->CountAdministrators();
                break;
            case 15:
                users->IsUserIdLocked(Text(in, live, false).c_str());
                users->IsUserLocked(in.Byte());
                break;
            case 16:
                // Time only moves forward, by 0 to 65535 seconds; 43200 adds half a day.
                clock.now = clock.now.load() + in.Word() / 86400.0;
                break;
            case 17: {
                // Reuses the copy as the new table. If the input runs out here, the remainder is
                // zero and the loop ends after this step.
                in.Fill(&live, sizeof live);
                users->ReplaceUserTable(live);
                CheckHandedIn(*users);
                break;
            }
            case 18:
                users->IsAdministratorLoggedIn();
                users->HasAdministrator();
                users->IsUnknownUser(u"");
                break;
            default:
                (void)users->GetCurrentUserId();
                break;
        }
    }
    users.reset();
    // The event user is set through a free function and not through an object of this run, so it
    // is cleared by hand before the next input in the same process.
    SetEventUser(nullptr, nullptr);
    return 0;
}
