#include "firmware/screens/CDispSignalAnalysisItem.hpp"

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

#include "firmware/core/DateTime.hpp"
#include "firmware/core/FormatFields.hpp"
#include "firmware/core/StrLib.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/screens/DecimalText.hpp"
#include "firmware/screens/NarrowPattern.hpp"
#include "firmware/screens/ScreenFonts.hpp"

namespace {
constexpr uint16_t kItemStyle = 0x8001;
constexpr uint16_t kTransparent = 0x4000;
constexpr uint16_t kMinText = 79, kMaxText = 80, kAverageText = 81, kQuantityText = 82, kOperatingText = 83,
                   kTotalQuantityText = 84, kTotalOperatingText = 85;
// Offsets in the result block and its entries.
constexpr uint32_t kAnalogAt = 48, kDigitalAt = 3256, kMathAt = 3696;
constexpr uint32_t kAnalogSize = 80, kDigitalSize = 32;
constexpr uint32_t kMin = 4, kMinTime = 8, kMax = 16, kMaxTime = 24, kAverage = 32, kStatus = 36, kQuantity = 56,
                   kTotal = 64;
constexpr uint8_t kInvalidBits = 0x07;
constexpr const char16_t* kNoValue = u"- - - - -";

template <class T>
T Load(const uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <size_t N>
void CopyText(char16_t (&out)[N], const char16_t* text) {
    size_t n = 0;
    if (text)
        for (; n + 1 < N && text[n]; ++n) out[n] = text[n];
    out[n] = u'\0';
}

template <size_t N>
void Append(char16_t (&out)[N], const char16_t* text) {
    size_t n = std::char_traits<char16_t>::length(out);
    for (size_t i = 0; text[i] && n + 1 < N; ++i) out[n++] = text[i];
    out[n] = u'\0';
}

template <size_t N>
void AppendNarrow(char16_t (&out)[N], const char* text) {
    size_t n = std::char_traits<char16_t>::length(out);
    for (size_t i = 0; text[i] && n + 1 < N; ++i) out[n++] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
    out[n] = u'\0';
}
}  // namespace

CDispSignalAnalysisItem::CDispSignalAnalysisItem(uint16_t index, const uint8_t* resultBlock,
                                                 const vt::params::ModuleFormat* fmt, const GuiArea& area)
    : CGuiThing(area, 0, kItemStyle), itemIndex(index), font(&FontText26), result(resultBlock), format(fmt) {
    SetType(17);
    Colors[0] = 15;
    Colors[1] = 12;
    Colors[2] = 0;
    Colors[3] = 15;
    separatorWidth = static_cast<int16_t>(CGuiThing::TextWidthOf(u": ", font));
}

CDispSignalAnalysisItem::~CDispSignalAnalysisItem() = default;

void CDispSignalAnalysisItem::SetChannel(uint16_t channel, uint32_t channelKind, const char16_t* channelName,
                                         const char16_t* channelUnit, uint8_t places, bool isTime, bool quantities,
                                         const char16_t* amountUnit, bool minMax) {
    channelIndex = channel;
    kind = channelKind;
    CopyText(name, channelName);
    CopyText(unit, channelUnit);
    decimals = places;
    timeFlag = isTime ? 1 : 0;
    quantityFlag = quantities ? 1 : 0;
    CopyText(quantityUnit, amountUnit);
    minMaxFlag = minMax ? 1 : 0;
    GuiArea area = Full;
    area.Bottom = static_cast<int16_t>(area.Top + LineCount() * font->Height + 3 - 1);
    Resize(area);
}

int CDispSignalAnalysisItem::LineCount() const {
    if (kind == kDigital || kind == kMathQuantity) return 3;
    if (minMaxFlag) return quantityFlag ? 6 : 4;
    return quantityFlag ? 3 : 0;
}

const uint8_t* CDispSignalAnalysisItem::Entry() const {
    if (!result) return nullptr;
    switch (kind) {
        case kAnalog:
            return channelIndex < 40 ? result + kAnalogAt + kAnalogSize * channelIndex : nullptr;
        case kDigital:
            return channelIndex < 14 ? result + kDigitalAt + kDigitalSize * channelIndex : nullptr;
        case kMathMinMax:
        case kMathQuantity:
            return channelIndex < 8 ? result + kMathAt + kAnalogSize * channelIndex : nullptr;
        default:
            return nullptr;
    }
}

void CDispSignalAnalysisItem::Amount(char16_t (&out)[kValueUnits], double value) const {
    out[0] = u'\0';
    if (timeFlag) {
        // A duration that no clock can reach is not written as one.
        if (std::isfinite(value) && value >= 0.0 && value < 1e12) {
            WFormatDurationHMS(out, kValueUnits, value);
            return;
        }
        CopyText(out, kNoValue);
        return;
    }
    FormatDecimalText(value, decimals, format ? vt::format::Load(format->decimalSeparator) : ',', out, kValueUnits);
    Append(out, u" ");
    Append(out, quantityUnit);
}

void CDispSignalAnalysisItem::Statistic(char16_t (&out)[kValueUnits], uint32_t valueOffset, uint32_t timeOffset) const {
    const uint8_t* entry = Entry();
    out[0] = u'\0';
    if (!entry || (entry[kStatus] & kInvalidBits) != 0) {
        CopyText(out, kNoValue);
        return;
    }
    FormatDecimalText(static_cast<double>(Load<float>(entry + valueOffset)), decimals,
                      format ? vt::format::Load(format->decimalSeparator) : ',', out, kValueUnits);
    Append(out, u" ");
    Append(out, unit);
    if (timeOffset == 0) return;
    char datePattern[24] = "DD.MM.YYYY", timePattern[24] = "HH:NN";
    if (format) {
        NarrowPattern(datePattern, sizeof datePattern, format->datePattern);
        NarrowPattern(timePattern, sizeof timePattern, format->shortTimePattern);
    }
    const auto seconds = static_cast<int64_t>(Load<uint64_t>(entry + timeOffset));
    char date[24] = {}, time[24] = {};
    FormatDateSec(date, sizeof date, datePattern, seconds);
    FormatTimeSec(time, sizeof time, timePattern, seconds);
    Append(out, u" (");
    AppendNarrow(out, date);
    Append(out, u" ");
    AppendNarrow(out, time);
    Append(out, u")");
}

int CDispSignalAnalysisItem::BuildLines(Line (&lines)[5]) const {
    int n = 0;
    const uint8_t* entry = Entry();
    auto quantities = [&](double quantity, double total) {
        lines[n].label = timeFlag ? kOperatingText : kQuantityText;
        Amount(lines[n++].value, quantity);
        lines[n].label = timeFlag ? kTotalOperatingText : kTotalQuantityText;
        Amount(lines[n++].value, total);
    };
    if (!entry) return 0;
    switch (kind) {
        case kAnalog:
        case kMathMinMax:
            if (minMaxFlag) {
                lines[n].label = kMinText;
                Statistic(lines[n++].value, kMin, kMinTime);
                lines[n].label = kMaxText;
                Statistic(lines[n++].value, kMax, kMaxTime);
                lines[n].label = kAverageText;
                Statistic(lines[n++].value, kAverage, 0);
            }
            if (quantityFlag) quantities(Load<double>(entry + kQuantity), Load<double>(entry + kTotal));
            break;
        case kDigital:
            quantities(Load<double>(entry), Load<double>(entry + 8));
            break;
        case kMathQuantity:
            quantities(Load<double>(entry + kQuantity), Load<double>(entry + kTotal));
            break;
        default:
            break;
    }
    return n;
}

void CDispSignalAnalysisItem::Draw() {
    if (!IsVisible()) return;
    const uint16_t style = Style();
    uint8_t fill = Colors[0];
    if ((style & kTransparent) && Parent()) fill = Parent()->Colors[0];
    BeginDraw();
    if (!(style & kTransparent)) GuiThing::DrawFrame(fill);
    const int h = font->Height;
    const GuiArea saved = Clip;
    Clip.Intersect(Client);
    Rectangle(GuiArea(Client.Left, Client.Top, Client.Right, Client.Top + h - 1), GuiColorSet(Colors[1], Colors[1], 1));
    const int x = Client.Left + 1;
    int y = Client.Top;
    if (name[0]) DrawText(GuiPos(x, y), name, GuiColorSet(Colors[3], 0, 0), font);
    y += h;
    Line lines[5];
    const int count = BuildLines(lines);
    const vt::params::Language language =
        vt::params::DisplayLanguage(format ? vt::format::Load(format->language) : vt::params::kEnglish);
    const GuiColorSet ink(Colors[2], 0, 0);
    const int labels = labelWidth > 0 ? labelWidth : 0;
    for (int i = 0; i < count; ++i, y += h) {
        const std::u16string label(vt::params::GuiText(language, lines[i].label));
        DrawText(GuiPos(x, y), label.c_str(), ink, font);
        DrawText(GuiPos(x + labels, y), u": ", ink, font);
        DrawText(GuiPos(x + labels + separatorWidth, y), lines[i].value, ink, font);
    }
    Clip = saved;
    EndDraw();
}
