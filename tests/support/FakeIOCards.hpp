#pragma once
// The measurement's card interface for tests: card kind and the two texts per
// position as the test sets them; the commands are recorded.

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "firmware/core/IIOCards.hpp"
#include "support/CallRecorder.hpp"

class FakeIOCards : public IIOCards {
public:
    CallRecorder calls;
    std::array<std::uint32_t, 9> cardKind{};  // positions 0 to 8
    std::array<std::string, 9> text1;         // at most 25 characters are handed out
    std::array<std::string, 9> text2;
    std::uint8_t displayOn = 1;

    std::uint32_t GetCardKind(std::uint16_t position) override { return position < 9 ? cardKind[position] : 0; }
    std::uint8_t IsDisplayOn() override { return displayOn; }
    bool GetCardText1(std::uint8_t position, char* text) override { return CopyText(text1, position, text); }
    bool GetCardText2(std::uint8_t position, char* text) override { return CopyText(text2, position, text); }
    void SetDisplayBrightness(std::uint8_t percent) override {
        calls.Record("SetDisplayBrightness(" + std::to_string(percent) + ")");
    }
    bool ServiceCardCommand(std::uint8_t position, const char* serial) override {
        calls.Record("ServiceCardCommand(" + std::to_string(position) + "," + serial + ")");
        return position < 6;
    }

private:
    // Positions 0 to 6 answer true (6 with an empty text), 7 and above false.
    static bool CopyText(const std::array<std::string, 9>& texts, std::uint8_t position, char* out) {
        out[0] = 0;
        if (position >= 7) return false;
        const std::string& s = texts[position];
        const std::size_t n = s.size() < 25 ? s.size() : 25;
        std::memcpy(out, s.data(), n);
        out[n] = 0;
        return true;
    }
};
