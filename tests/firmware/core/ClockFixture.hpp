#pragma once
// A device clock on a memory image owned by the test, with recording
// neighbours: the main control manager (second events), the event list
// (event-log entries), the SPI device (real-time-clock writes) and the GUI
// texts. Restart() builds store and clock again on the same bytes.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "firmware/core/CClock.hpp"
#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/DateTime.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/I_SPI.hpp"
#include "firmware/core/MemoryImage.hpp"
#include "firmware/core/NeighbourServices.hpp"
#include "support/FakeEventList.hpp"
#include "support/FakeGuiTexts.hpp"
#include "support/FakeMainSysMgr.hpp"

// Records what the clock writes to the real-time clock.
class RecordingSpi : public I_SPI {
public:
    std::atomic<int> writes{0};
    std::uint16_t lastDate[3] = {};
    std::uint16_t lastTime[3] = {};
    std::uint16_t GetDateTime(std::uint16_t date[3], std::uint16_t time[3]) override {
        for (int i = 0; i < 3; ++i) {
            date[i] = lastDate[i];
            time[i] = lastTime[i];
        }
        return 0;
    }
    bool StartClock() override { return true; }
    std::uint16_t SetDateTime(const std::uint16_t date[3], const std::uint16_t time[3]) override {
        for (int i = 0; i < 3; ++i) {
            lastDate[i] = date[i];
            lastTime[i] = time[i];
        }
        ++writes;
        return 0;
    }
};

// A day count in whole milliseconds, to compare times without rounding noise.
inline std::int64_t Ms(double days) { return std::llround(days * 86400000.0); }

inline double At(std::uint16_t y, std::uint16_t mo, std::uint16_t d, std::uint16_t h = 0, std::uint16_t mi = 0,
                 std::uint16_t s = 0) {
    return EncodeDateDays(y, mo, d) + EncodeTimeDays(h, mi, s, 0);
}

inline std::string Text(double time) {
    char text[40];
    FormatDateTimeDays(text, sizeof text, "YYYY-MM-DD HH:NN:SS.ZZZ", time);
    return text;
}

struct ClockFixture : ::testing::Test {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(0x10000, 0);
    std::uint8_t format[8] = {0, 2, 0, 0, 0, 0, 0, 0};  // event texts in English
    FakeGuiTexts texts;
    FakeEventList events;
    FakeMainSysMgr main;
    RecordingSpi spi;
    std::unique_ptr<CSRAMMgr> store;
    std::unique_ptr<CClock> clock;

    ClockFixture() {
        SetGuiTextTable(&texts);
        Restart();
    }
    ~ClockFixture() override {
        clock.reset();
        store.reset();
        SetGuiTextTable(nullptr);
    }

    void Restart() {
        clock.reset();
        store.reset();
        store = std::make_unique<CSRAMMgr>(ImageOf(bytes));
        clock = std::make_unique<CClock>(format, store.get());
        clock->StoreItsIMainSysMgr(&main);
        clock->StoreItsI_SPI(&spi);
    }

    void SetNow(double time, std::uint8_t mark = 0) {
        std::uint16_t date[3], clockTime[3], ms = 0;
        DecodeDateDays(time, date[0], date[1], date[2]);
        DecodeTimeDays(time, clockTime[0], clockTime[1], clockTime[2], ms);
        ASSERT_TRUE(clock->SetDateTimeNow(date, clockTime, mark));
    }

    void Ticks(int n) {
        for (int i = 0; i < n; ++i) {
            clock->Tick();
        }
    }

    // Event-log entries received so far, as "class:text".
    std::vector<std::string> Entries() const {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < events.ReceivedCount(); ++i) {
            const auto* event = static_cast<const evAddEvent*>(events.Received(i));
            std::string text;
            for (const char16_t* p = event->entry.text; *p != 0; ++p) {
                text.push_back(static_cast<char>(*p));
            }
            out.push_back(std::to_string(event->entry.eventClass) + ":" + text);
        }
        return out;
    }

    std::vector<const evSecondHasChanged*> Seconds() const {
        std::vector<const evSecondHasChanged*> out;
        for (std::size_t i = 0; i < main.ReceivedCount(); ++i) {
            if (main.Received(i)->IsTypeOf(evSecondHasChanged::kId)) {
                out.push_back(static_cast<const evSecondHasChanged*>(main.Received(i)));
            }
        }
        return out;
    }
};
