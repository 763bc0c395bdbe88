// The cards' service and calibration functions as production, service and the
// calibration menu call them: each is one card function, called on the
// caller's thread; the card's answer becomes the code (0 good). The functions
// that change a card's calibration run only while the engine is in
// calibration, so no measuring cycle reads a card that is being calibrated.

#include <cstring>

#include "firmware/core/IOCardRecords.hpp"
#include "firmware/core/I_HAL_IOCards.hpp"
#include "firmware/measurement/CMeasurement.hpp"

namespace {

constexpr std::uint32_t kOutputCard = 5;   // the digital card's analog-output side
constexpr std::size_t kOutputText = 24;    // the cards' output text, terminator included
constexpr std::uint32_t kTestedSlots = 6;  // the power supply and slots 1 to 5
constexpr std::uint32_t kCardInputs = 4;
constexpr std::size_t kWordText = 20;

std::uint8_t Code(std::uint32_t answer) { return static_cast<std::uint8_t>(answer); }

}  // namespace

bool CMeasurement::ServiceKAOC(const char* text, std::uint8_t* code) {
    if (!IsCalibrationAllowed() || itsI_HAL_IOCards == nullptr) return false;
    char buffer[kOutputText] = {};
    if (text != nullptr) std::strncpy(buffer, text, kOutputText - 1);
    *code = Code(itsI_HAL_IOCards->Op09(kOutputCard, 0, buffer));
    *code = Code(itsI_HAL_IOCards->Op09(kOutputCard, 1, buffer));
    *code = Code(itsI_HAL_IOCards->Op26(kOutputCard));
    return *code == 0;
}

bool CMeasurement::ServiceKAOP(std::uint16_t a, std::uint8_t b, float c, std::uint8_t* code) {
    if (!IsCalibrationAllowed() || itsI_HAL_IOCards == nullptr) return false;
    *code = Code(itsI_HAL_IOCards->Op06(kOutputCard, a, b, c));
    return *code == 0;
}

bool CMeasurement::ServiceKAOS(std::uint16_t a, std::uint8_t b, std::uint16_t c, std::uint8_t* code) {
    if (!IsCalibrationAllowed() || itsI_HAL_IOCards == nullptr) return false;
    *code = Code(itsI_HAL_IOCards->Op07(kOutputCard, a, b, c));
    return *code == 0;
}

bool CMeasurement::ServiceKCC(std::uint16_t a, std::uint8_t* code) {
    if (!IsCalibrationAllowed() || itsI_HAL_IOCards == nullptr) return false;
    *code = Code(itsI_HAL_IOCards->Op15(a));
    return *code == 0;
}

bool CMeasurement::ServiceKCDI(std::uint16_t a, std::uint16_t b, std::uint8_t* code) {
    if (!IsCalibrationAllowed() || itsI_HAL_IOCards == nullptr) return false;
    *code = Code(itsI_HAL_IOCards->Op16(a, b));
    return *code == 0;
}

bool CMeasurement::ServiceKCDR(std::uint16_t a, std::int32_t* words, std::uint8_t* code) {
    if (!IsCalibrationAllowed() || itsI_HAL_IOCards == nullptr) return false;
    std::memset(words, 0, kCardInputs * sizeof *words);
    *code = Code(itsI_HAL_IOCards->Op17(a, words));
    return *code == 0;
}

bool CMeasurement::CalReadInput(std::uint16_t card, std::uint16_t range, std::uint8_t c, std::uint8_t d, float* values,
                                std::uint8_t* states, std::uint8_t* code) {
    if (!IsCalibrationAllowed() || itsI_HAL_IOCards == nullptr) return false;
    std::memset(values, 0, kCardInputs * sizeof *values);
    std::memset(states, 0, kCardInputs);
    *code = Code(itsI_HAL_IOCards->Op18(card, range, c, d, values, states));
    return *code == 0;
}

bool CMeasurement::CalSelectInput(std::uint16_t card, std::uint8_t mask, std::uint8_t* code) {
    if (!IsCalibrationAllowed() || itsI_HAL_IOCards == nullptr) return false;
    *code = Code(itsI_HAL_IOCards->Op22(card, mask));
    return *code == 0;
}

// A query that changes nothing: answered in any state.
bool CMeasurement::ServiceKCQ(std::uint16_t a, std::uint16_t b, char* text, std::uint8_t* code) {
    if (itsI_HAL_IOCards == nullptr) return false;
    std::memset(text, 0, kCardTextSize);
    *code = Code(itsI_HAL_IOCards->Op11(a, b, text));
    text[kCardTextSize - 1] = '\0';
    return *code == 0;
}

bool CMeasurement::CalWriteText(std::uint16_t card, const char* text, std::uint8_t* code) {
    if (!IsCalibrationAllowed() || itsI_HAL_IOCards == nullptr) return false;
    *code = Code(itsI_HAL_IOCards->Op21(card, text));
    return *code == 0;
}

bool CMeasurement::ServiceKCT(std::uint16_t a, float* values, std::uint8_t* code) {
    if (!IsCalibrationAllowed() || itsI_HAL_IOCards == nullptr) return false;
    std::memset(values, 0, kCardInputs * sizeof *values);
    *code = Code(itsI_HAL_IOCards->Op19(a, values));
    return *code == 0;
}

bool CMeasurement::CalStorePoint(std::uint16_t card, std::uint16_t range, std::uint16_t point, const float* values,
                                 float* results, std::uint8_t* code) {
    if (!IsCalibrationAllowed() || itsI_HAL_IOCards == nullptr) return false;
    std::memset(results, 0, kCardInputs * sizeof *results);
    *code = Code(itsI_HAL_IOCards->Op23(card, range, point, values, results));
    return *code == 0;
}

// Any state. The card's text fills its 20 characters without a terminator;
// the caller's 21 bytes always end with one.
bool CMeasurement::ServiceKCW(std::uint16_t a, std::uint16_t b, std::uint16_t c, float* value1, std::int32_t* word1,
                              float* value2, std::int32_t* word2, char* text, std::uint8_t* code) {
    if (itsI_HAL_IOCards == nullptr) return false;
    TCalWordRecord record{};
    *code = Code(itsI_HAL_IOCards->Op20(a, b, c, &record));
    *value1 = record.value1;
    *word1 = record.word1;
    *value2 = record.value2;
    *word2 = record.word2;
    std::memcpy(text, record.text, kWordText);
    text[kWordText] = '\0';
    return *code == 0;
}

bool CMeasurement::ServiceKPO(std::uint16_t a, std::uint8_t b, std::uint8_t* code) {
    if (!IsCalibrationAllowed() || itsI_HAL_IOCards == nullptr) return false;
    *code = Code(itsI_HAL_IOCards->SetPulseOutput(kOutputCard, a, 0, 0, b, 0));
    return *code == 0;
}

// Every fitted card (neither empty nor unread) tests itself; the last one's
// answer counts, and with no card the code stays as it was.
bool CMeasurement::TestCards(std::uint8_t* code) {
    if (itsI_HAL_IOCards == nullptr) return false;
    for (std::uint32_t slot = 0; slot < kTestedSlots; ++slot) {
        const std::uint32_t type = itsI_HAL_IOCards->GetCardType(slot);
        if (type != kCardNone && type != kCardNotRead) *code = Code(itsI_HAL_IOCards->Op34(slot));
    }
    return *code == 0;
}

bool CMeasurement::SetTestInputs(std::uint16_t channel, const float* values, std::uint8_t* code) {
    if (itsI_HAL_IOCards == nullptr) return false;
    *code = Code(itsI_HAL_IOCards->Op35(channel, values));
    return *code == 0;
}

// States 0 to 5 go to the power supply's inputs, 6 to 13 to the digital
// card's when it is fitted.
bool CMeasurement::SetTestDigitalInputs(const std::uint8_t* states14, std::uint8_t* code) {
    if (itsI_HAL_IOCards == nullptr) return false;
    float values[8] = {};
    for (int i = 0; i < 6; ++i) values[i] = states14[i] != 0 ? 1.0f : 0.0f;
    *code = Code(itsI_HAL_IOCards->Op35(0, values));
    if (HasDigitalCard()) {
        for (int i = 0; i < 8; ++i) values[i] = states14[6 + i] != 0 ? 1.0f : 0.0f;
        *code = Code(itsI_HAL_IOCards->Op35(kOutputCard, values));
    }
    return *code == 0;
}

bool CMeasurement::GetDigitalInputStates(std::uint8_t* states14) {
    if (itsI_HAL_IOCards == nullptr) return false;
    const std::uint32_t supply = itsI_HAL_IOCards->Op42();
    const std::uint32_t card = itsI_HAL_IOCards->Op43();
    for (int i = 0; i < 6; ++i) states14[i] = (supply >> i) & 1u;
    for (int i = 0; i < 8; ++i) states14[6 + i] = (card >> i) & 1u;
    return true;
}

// The card's own answer is not passed on: the reply's length tells.
bool CMeasurement::ServiceIOCARD(std::uint8_t card, std::uint8_t count, const TTypedValue* values, std::int16_t* length,
                                 std::uint8_t* reply) {
    if (itsI_HAL_IOCards == nullptr) return false;
    *length = 0;
    itsI_HAL_IOCards->Op45(card, count, values, length, reply);
    if (*length > static_cast<std::int16_t>(kCardReplyCapacity))
        *length = static_cast<std::int16_t>(kCardReplyCapacity);
    return true;
}

bool CMeasurement::ServiceIOHEX(const char* text, char* answer) {
    if (itsI_HAL_IOCards == nullptr) return false;
    std::memset(answer, 0, kCardTextSize);
    const std::uint32_t result = itsI_HAL_IOCards->Op46(text, answer);
    answer[kCardTextSize - 1] = '\0';
    return result == 0;
}
