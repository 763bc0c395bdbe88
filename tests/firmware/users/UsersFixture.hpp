#pragma once
// A user management on a memory image of its own, with a clock, configuration
// data, memory, graphic manager and event list that record what it does.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/IGuiTextTable.hpp"
#include "firmware/core/MemoryImage.hpp"
#include "firmware/core/NeighbourServices.hpp"
#include "firmware/users/CUserManagement.hpp"
#include "firmware/users/UserTableBuilder.hpp"
#include "support/FakeClock.hpp"
#include "support/FakeConfigData.hpp"
#include "support/FakeEventList.hpp"
#include "support/FakeGraphicSysMgr.hpp"
#include "support/FakeMemory.hpp"

namespace usertest {

// The audit texts in German (language 0) and English (any other).
class AuditTexts : public IGuiTextTable {
public:
    const char16_t* GetGuiText(std::uint8_t language, std::uint16_t id) const override {
        static const char16_t* const english[] = {u"Logged on",
                                                  u"Logged off",
                                                  u"Access denied",
                                                  u"User has been blocked",
                                                  u"User temporarily blocked",
                                                  u"Automatically logged off",
                                                  u"Password changed"};
        static const char16_t* const german[] = {u"Angemeldet",
                                                 u"Abgemeldet",
                                                 u"Zugriff verweigert",
                                                 u"Benutzer gesperrt",
                                                 u"Benutzer zeitweise gesperrt",
                                                 u"Automatisch abgemeldet",
                                                 u"Passwort geändert"};
        if (id < 293 || id > 299) return u"";
        return (language == 0 ? german : english)[id - 293];
    }
};

constexpr double kToday = 46000.0;

// Base: the test fixture to stand on (the screens' toolkit fixture for the
// dialogs' tests).
template <class Base = ::testing::Test>
class UsersFixtureOn : public Base {
protected:
    UsersFixtureOn() {
        SetGuiTextTable(&texts);
        clock.now = kToday + 0.5;
        store = std::make_unique<CSRAMMgr>(ImageOf(bytes));
        Create();
    }
    ~UsersFixtureOn() override {
        users.reset();
        store.reset();
        SetGuiTextTable(nullptr);
    }

    void Create() {
        users = std::make_unique<CUserManagement>(format, 0, store.get());
        users->StoreItsIClock(&clock);
        users->StoreItsIConfigData(&config);
        users->LinkItsIMemory(&memory);
        users->LinkItsIGraphicSysMgr(&graphic);
    }
    // The program ends and starts again on the same memory.
    void Restart() {
        users.reset();
        store.reset();
        store = std::make_unique<CSRAMMgr>(ImageOf(bytes));
        Create();
    }
    // The program starts on a cleared memory early today, with ThreeUsers
    // locking after one failed attempt.
    void StartClearedWithThreeUsers() {
        clock.now = kToday + 0.5;
        users.reset();
        store.reset();
        std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
        Restart();
        ThreeUsers(1, 1);
    }
    void Apply(bool active = true, bool external = false) {
        TUserSettings settings{static_cast<std::uint8_t>(active), static_cast<std::uint8_t>(external), 0, 1020};
        users->ApplySettings(&settings);
    }
    TUserTable Table() {
        TUserTable t;
        users->CopyUserTable(t);
        return t;
    }
    // Administrator "adm" (pw "Admin1"), main user "main" (pw "Main1"), level-2
    // user "usr" (pw "User1"); settings applied, active.
    void ThreeUsers(std::uint16_t adminLock = 0, std::uint16_t userLock = 0) {
        TUserTable t{};
        Account(t, 0, u"adm", u"Admin", 0, u"Admin1");
        Account(t, 1, u"main", u"Main User", 1, u"Main1");
        Account(t, 2, u"usr", u"Plain User", 2, u"User1");
        t.adminLockLimit = adminLock;
        t.userLockLimit = userLock;
        t.rights[1][0] = 1;
        users->ReplaceUserTable(t);
        Apply();
        ClearRecords();
    }
    void Advance(double seconds) { clock.now = clock.now.load() + seconds / 86400.0; }
    std::uint64_t Seconds() {
        std::uint64_t s = 0;
        clock.GetSeconds(s);
        return s;
    }
    TLoginResult Login(const char16_t* id, const char16_t* password, std::uint16_t* out = nullptr) {
        std::uint16_t ignored = 0;
        return users->LoginWithPassword(id, password, out != nullptr ? out : &ignored);
    }
    void ClearRecords() {
        events.ClearReceived();
        memory.ClearReceived();
        graphic.calls.Clear();
    }
    // The audit entries (event type 8) so far: "text|user id|user name", after
    // checking that each carries the extra word 6.
    std::vector<std::string> Audit() {
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < events.ReceivedCount(); ++i) {
            const RtEvent* event = events.Received(i);
            if (!event->IsTypeOf(evAddEvent::kId)) continue;
            const TEventEntry& e = static_cast<const evAddEvent*>(event)->entry;
            if (e.eventClass != 8) continue;
            EXPECT_EQ(e.detail, 6u);
            lines.push_back(Narrow(e.text) + "|" + e.userId + "|" + e.userName);
        }
        return lines;
    }
    std::size_t UsersChangedCount() {
        std::size_t n = 0;
        for (std::size_t i = 0; i < memory.ReceivedCount(); ++i) n += memory.Received(i)->IsTypeOf(evUsersChanged::kId);
        return n;
    }

    AuditTexts texts;
    std::uint8_t format[2] = {2, 2};
    FakeClock clock;
    FakeConfigData config;
    FakeMemory memory;
    FakeGraphicSysMgr graphic;
    FakeEventList events;
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(0x10000, 0);
    std::unique_ptr<CSRAMMgr> store;
    std::unique_ptr<CUserManagement> users;
};

using UsersFixture = UsersFixtureOn<>;

}  // namespace usertest
