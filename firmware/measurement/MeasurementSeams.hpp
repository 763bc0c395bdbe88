#pragma once
// What the math channel uses of its neighbours, as small interfaces: the
// relays (switch requests of one cycle), the analysis data (the analysis
// entries of a channel) and the firmware-wide posting of display messages
// and event-log entries. The measurement engine hands over the real parts;
// tests hand over recording fakes.

#include <cstddef>
#include <cstdint>

// Analysis entry of an analog or math channel in the analysis data, 80 bytes.
struct TAnalysisEntry {
  std::uint8_t active;
  float minimum;
  std::uint64_t minimumTime;
  float maximum;
  std::uint64_t maximumTime;
  float average;
  std::uint8_t status;
  double sum;
  std::uint32_t count;
  double counterA; // of the analysis period
  double counterB; // runs across periods
  std::uint8_t counterStatus;
};
static_assert(sizeof(TAnalysisEntry) == 80);
static_assert(offsetof(TAnalysisEntry, minimumTime) == 8 && offsetof(TAnalysisEntry, maximum) == 16);
static_assert(offsetof(TAnalysisEntry, average) == 32 && offsetof(TAnalysisEntry, status) == 36);
static_assert(offsetof(TAnalysisEntry, sum) == 40 && offsetof(TAnalysisEntry, count) == 48);
static_assert(offsetof(TAnalysisEntry, counterA) == 56 && offsetof(TAnalysisEntry, counterStatus) == 72);

class IAnalysisEntries {
 public:
  virtual ~IAnalysisEntries() = default;
  // Entry of math channel 0 to 7 for analysis 0 to 3 in the set (the
  // measurement passes set 0); null when there is none.
  virtual TAnalysisEntry* GetMathEntry(std::uint16_t channel, std::int16_t analysis, std::uint8_t set) = 0;
};

class IRelaySwitch {
 public:
  virtual ~IRelaySwitch() = default;
  // Requests relay 0 to 11 on (1) or off (0) for this cycle.
  virtual void SwitchRelay(std::int16_t relay, std::uint8_t on) = 0;
};

class IMeasurementPosting {
 public:
  virtual ~IMeasurementPosting() = default;
  // As the firmware's PostDisplayMessage and PostEvent: time 0.0 is now, a
  // limit of -1 none, null texts are empty.
  virtual void PostDisplayMessage(double time, std::uint32_t msgClass, std::uint32_t secondClass,
                                  std::uint32_t seconds, const char16_t* text, std::int16_t limit,
                                  std::uint8_t confirm, const char16_t* code) = 0;
  virtual void PostEvent(double time, std::uint8_t repeatedHour, std::uint32_t eventClass, const char16_t* text,
                         const char16_t* userId, const char16_t* userName, std::uint8_t noDefaultUser,
                         const char16_t* code, std::uint32_t detail) = 0;
};
