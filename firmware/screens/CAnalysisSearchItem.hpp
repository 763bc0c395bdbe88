// CAnalysisSearchItem: one line of the analysis search results: the period
// of one stored analysis, "start .. end", from the header the memory found.
// The header's other bytes and the result's position belong to the memory
// and are only carried.
#pragma once

#include <cstddef>
#include <cstdint>

#include "firmware/screens/CGuiThing.hpp"

namespace vt::params {
struct ModuleFormat;
}

// The header of one stored analysis (40 bytes, written by the memory).
struct TAnalysisHeader {
    static constexpr size_t kOptionByte = 37;  // handed back when the analysis is loaded
    std::uint8_t reserved0[16];
    std::uint64_t start;  // seconds since 1899-12-30
    std::uint64_t end;
    std::uint8_t reserved32[8];
};
static_assert(sizeof(TAnalysisHeader) == 40);
static_assert(offsetof(TAnalysisHeader, start) == 16);
static_assert(offsetof(TAnalysisHeader, end) == 24);

class CAnalysisSearchItem : public CGuiThing {
public:
    static constexpr int kLineUnits = 55;
    static constexpr int kTextX = 40;  // screen x of the line text

    CAnalysisSearchItem();
    ~CAnalysisSearchItem() override;

    void Draw() override;

    void SetRecord(uint64_t position, const TAnalysisHeader* record);
    void SetUsed(bool flag);
    bool IsUsed() const { return inList != 0; }
    void SetFont(const GuiFontPage* font) { lineFont = font; }
    void SetFormat(const vt::params::ModuleFormat* format) { moduleFormat = format; }
    void GetRecord(TAnalysisHeader& out) const { out = analysisHeader; }
    uint64_t GetPosition() const { return resultPosition; }
    const char16_t* LineText() const { return lineText; }

private:
    uint8_t inList = 0;
    const GuiFontPage* lineFont;
    const vt::params::ModuleFormat* moduleFormat = nullptr;
    char16_t lineText[kLineUnits] = {};
    TAnalysisHeader analysisHeader{};
    uint64_t resultPosition = 0;
};
