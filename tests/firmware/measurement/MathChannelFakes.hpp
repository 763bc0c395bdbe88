#pragma once
// Recording fakes of the math channel's neighbours and a persistent block.

#include <memory>
#include <string>
#include <vector>

#include "firmware/measurement/MeasurementSeams.hpp"

struct RecordingRelays : IRelaySwitch {
  void SwitchRelay(std::int16_t relay, std::uint8_t on) override { requests.push_back({relay, on}); }
  struct Request {
    std::int16_t relay;
    std::uint8_t on;
  };
  std::vector<Request> requests;
};

struct RecordingPosting : IMeasurementPosting {
  struct Post {
    bool event;
    std::uint32_t msgClass;
    std::uint32_t seconds;
    std::u16string text;
    std::uint8_t confirm;
  };
  void PostDisplayMessage(double, std::uint32_t msgClass, std::uint32_t, std::uint32_t seconds, const char16_t* text,
                          std::int16_t, std::uint8_t confirm, const char16_t*) override {
    posts.push_back({false, msgClass, seconds, text != nullptr ? text : u"", confirm});
  }
  void PostEvent(double, std::uint8_t, std::uint32_t eventClass, const char16_t* text, const char16_t*,
                 const char16_t*, std::uint8_t, const char16_t*, std::uint32_t) override {
    posts.push_back({true, eventClass, 0, text != nullptr ? text : u"", 0});
  }
  std::vector<Post> posts;
};

struct FakeAnalysis : IAnalysisEntries {
  TAnalysisEntry* GetMathEntry(std::uint16_t channel, std::int16_t analysis, std::uint8_t) override {
    return channel < 8 && analysis >= 0 && analysis < 4 ? &entries[channel][analysis] : nullptr;
  }
  TAnalysisEntry entries[8][4] = {};
};

// The measurement's persistent block, 8-byte aligned and cleared.
struct PersistentBlock {
  static constexpr std::size_t kSize = 69240;
  PersistentBlock() : storage(new std::uint64_t[kSize / 8]()) {}
  std::uint8_t* data() { return reinterpret_cast<std::uint8_t*>(storage.get()); }
  std::unique_ptr<std::uint64_t[]> storage;
};
