// The handler fixture with the neighbours of the menu modules registered
// (graphic manager, user management, measurement, memory, communication)
// and readers of any module's lines, lists and handlers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "HandlerFixture.hpp"
#include "firmware/parameters/MenuLines.hpp"
#include "firmware/parameters/UserTableOps.hpp"
#include "support/FakeCommunication.hpp"
#include "support/FakeGraphicSysMgr.hpp"
#include "support/FakeMeasurement.hpp"
#include "support/FakeMemory.hpp"
#include "support/FakeUserManagement.hpp"

namespace params_test {

using namespace vt::params;

struct MenuFixture : HandlerFixture {
    FakeGraphicSysMgr graphic;
    FakeUserManagement users;
    FakeMeasurement measurement;
    FakeMemory memory;
    FakeCommunication communication;
    // Held from the end of SetUp to TearDown, so the helpers below change values without locking.
    SetupLock lock;

    void SetUp() override {
        HandlerFixture::SetUp();
        // Taken only after the base SetUp has returned and released its own lock.
        lock = LockSetup();
        SetGraphicSysMgrObject(&graphic);
        SetUserManagementObject(&users);
        SetHandlerMeasurement(&measurement);
        ParamStorageObject(&memory);
        SetCommunicationObject(&communication);
        SetActiveSetupRecord(nullptr);
        for (const ModuleDesc* m : Modules()) {
            ModuleState* state = StateOf(*m);
            // The setup is left out because the base has just loaded its defaults. Modules without
            // a state have nothing to reset.
            if (state == nullptr || m == &SetupModule()) continue;
            state->format = ModuleFormat{};
            // These modules start from zero bytes, not from their defaults, so a test must store
            // each other value it relies on.
            std::fill(state->record.Bytes().begin(), state->record.Bytes().end(), std::byte{0});
            state->record.ClearChanged();
        }
        RefreshUserAccessFlags(&users);
    }
    // Every fake is unregistered while it still exists, since the members die only after TearDown.
    // The access flags are refreshed without a user management for the same reason, and the lock
    // is released before the base cleans up.
    void TearDown() override {
        SetGraphicSysMgrObject(nullptr);
        SetUserManagementObject(nullptr);
        SetHandlerMeasurement(nullptr);
        ParamStorageObject(nullptr);
        SetCommunicationObject(nullptr);
        SetActiveSetupRecord(nullptr);
        RefreshUserAccessFlags(nullptr);
        lock.unlock();
        HandlerFixture::TearDown();
    }

    static const Record& Rec(const ModuleDesc& m, const char* name) {
        for (const Record& r : m.records)
            if (r.Name() == name) return r;
        ADD_FAILURE() << name;
        // After a failed search the first record stands in, so the test goes on to report its
        // other checks. The module must have at least one record.
        return m.records[0];
    }
    // The module must have a state. SetUp skips those without one, but here the pointer is used
    // directly.
    static ValueRecord& Values(const ModuleDesc& m) { return StateOf(m)->record; }

    // The line mode after the access check, every code level granted.
    static std::uint16_t Mode(const ModuleDesc& m, const char* name, std::uint16_t instance = 0) {
        // With every grant set, a hidden or locked line can't be put down to a missing code level.
        AccessGrants all;
        all.release = all.setPoint = all.service = all.fourth = true;
        const Record& r = Rec(m, name);
        return LineMode(m, {&r, instance, instance}, 2, all);
    }
    static std::u16string TitleOf(const ModuleDesc& m, const char* name, std::uint16_t instance = 0) {
        char16_t buffer[64] = {};
        const Record& r = Rec(m, name);
        // Copies the title while the local buffer still exists, since the title may lie in it.
        return std::u16string(LineTitle(m, {&r, instance, instance}, kEnglish, buffer));
    }
    static const NodeHandlers& NodeOf(const ModuleDesc& m, const char* name) {
        const NodeHandlers* h = NodeHandlersOf(m, Rec(m, name));
        // Lives past the call because a reference is returned. Enter and Leave test the single
        // handler before they call it.
        static const NodeHandlers kNone{};
        EXPECT_NE(h, nullptr) << name;
        return h != nullptr ? *h : kNone;
    }
    static const ParamHandlers& ParamOfModule(const ModuleDesc& m, const char* name) {
        const ParamHandlers* h = ParamHandlersOf(m, Rec(m, name));
        static const ParamHandlers kNone{};
        EXPECT_NE(h, nullptr) << name;
        return h != nullptr ? *h : kNone;
    }
    static std::int32_t Enter(const ModuleDesc& m, const char* name, std::uint16_t instance = 0) {
        const NodeHandlers& h = NodeOf(m, name);
        EXPECT_NE(h.onEnter, nullptr) << name;
        // A node without the handler is reported as a failure, and the 0 only lets the test
        // continue.
        return h.onEnter != nullptr ? h.onEnter(instance) : 0;
    }
    // Asks for instance 0 only, and a missing handler counts as a failure with the answer 0.
    static std::uint16_t Leave(const ModuleDesc& m, const char* name) {
        const NodeHandlers& h = NodeOf(m, name);
        EXPECT_NE(h.mayLeave, nullptr) << name;
        return h.mayLeave != nullptr ? h.mayLeave(0, 0) : 0;
    }
    // The list values a line offers (every value without an entry filter).
    static std::vector<std::uint16_t> Offered(const ModuleDesc& m, const char* name, std::uint16_t instance = 0) {
        const Record& r = Rec(m, name);
        const ListDesc* list = m.ListOf(r);
        const ParamHandlers* h = ParamHandlersOf(m, r);
        std::vector<std::uint16_t> offered;
        // The filter is given the list value, not its position, and only the answer 1 lets the
        // entry through. A parameter without a list offers nothing.
        for (std::uint16_t p = 0; list != nullptr && p < list->count; ++p)
            if (h == nullptr || h->isEntryAllowed == nullptr || h->isEntryAllowed(instance, list->values[p]) == 1)
                offered.push_back(list->values[p]);
        return offered;
    }
    // The text an entry shows: the handler's, else the list's own.
    static std::u16string EntryText(const ModuleDesc& m, const char* name, std::uint16_t value,
                                    std::uint16_t instance = 0) {
        const Record& r = Rec(m, name);
        const ParamHandlers* h = ParamHandlersOf(m, r);
        char16_t buffer[kEntryTextCapacity] = {};
        if (h != nullptr && h->getEntryText != nullptr) {
            const char16_t* text = h->getEntryText(instance, value, kEntryTextCapacity, buffer);
            // A null or empty text from the handler falls through to the list. Returning the text
            // makes a string of it before the buffer goes.
            if (text != nullptr && text[0] != 0) return text;
        }
        const ListDesc* list = m.ListOf(r);
        if (list == nullptr) return {};
        // A value past the list shows as the first entry.
        const std::int16_t p = list->IndexOf(value);
        // IndexOf answers below zero for a value the list lacks, and the cast to unsigned would
        // turn that into a huge position.
        return std::u16string(list->EntryText(kEnglish, static_cast<std::uint16_t>(p < 0 ? 0 : p)));
    }
    // Stores a value as the editor does, then runs OnChanged.
    static std::int16_t Choose(const ModuleDesc& m, const char* name, std::uint32_t value, std::uint16_t instance = 0) {
        // A failed write is reported, yet onChanged still runs. Without such a handler the answer
        // is 1.
        EXPECT_EQ(Values(m).WriteUnsigned(Rec(m, name), instance, value), ParamStatus::Ok) << name;
        const ParamHandlers* h = ParamHandlersOf(m, Rec(m, name));
        return h != nullptr && h->onChanged != nullptr ? h->onChanged(instance) : 1;
    }
    static std::uint32_t Value(const ModuleDesc& m, const char* name, std::uint16_t instance = 0) {
        return Values(m).ReadUnsigned(Rec(m, name), instance);
    }
    static std::u16string Text(const ModuleDesc& m, const char* name, std::uint16_t instance = 0) {
        return std::u16string(Values(m).ReadText(Rec(m, name), instance));
    }

    // User management in one of its states; the menu refreshes its flags.
    void UserState(bool active, bool administratorExists, bool administratorLoggedIn, bool external = false,
                   const char16_t* current = u"") {
        // Sets all five fields on each call, so nothing of an earlier state remains. A call with
        // three arguments also resets external and the current user.
        users.active = active;
        users.administratorExists = administratorExists;
        users.administratorLoggedIn = administratorLoggedIn;
        users.external = external;
        users.currentUserId = current;
        // The flags are derived from the fake, so without this call they would still show the
        // state before the change.
        RefreshUserAccessFlags(&users);
    }
};

}  // namespace params_test
