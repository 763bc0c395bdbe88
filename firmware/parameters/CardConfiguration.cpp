/*
 * Holds one snapshot of the fitted cards and the application code, and answers from it which
 * channels, inputs, relays and outputs exist. An update builds a new snapshot and replaces the old
 * one as a whole under the setup lock; readers get a copy. The queries without a configuration
 * argument take a fresh copy on each call, so code that needs several matching answers should take
 * one copy and pass it along.
 */
#include "firmware/parameters/CardConfiguration.hpp"

#include "firmware/core/IOptions.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/ServiceLinks.hpp"

namespace vt::params {
namespace {

constexpr std::uint8_t kOption5 = 5;
constexpr std::uint8_t kFieldbusPosition = 6;
constexpr std::uint8_t kCommunicationPosition = 7;

CardConfiguration gCards;

}  // namespace

void UpdateCardConfiguration() {
    auto lock = LockSetup();
    CardConfiguration cards;
    if (IOptions* options = OptionsObject()) {
        cards.fieldbusType = options->GetHardwareDigit(kFieldbusPosition);
        cards.communicationCard = options->GetHardwareDigit(kCommunicationPosition) != 0 ? 1 : 0;
        cards.applicationCode = options->GetApplicationCode() & 0xFFFFu;
        // Digits 0 to 4 are the card slots; the option, fieldbus and communication digits follow
        // at 5, 6 and 7.
        for (std::uint8_t s = 0; s < kSlots; ++s) cards.cardType[s] = options->GetHardwareDigit(s);
        cards.extraDigitalInputs =
            cards.cardType[kSlots - 1] == kDigitalCard || options->GetHardwareDigit(kOption5) != 0 ? 1 : 0;
    } else {
        // Without an options object the other members keep their zero defaults, so the loop below
        // finds no analog card and maths stays off.
        cards.extraDigitalInputs = 1;
    }
    for (std::uint8_t type : cards.cardType)
        if (type == kAnalogCard) cards.analogCardPresent = 1;
    cards.mathAvailable = cards.applicationCode != 0 ? 1 : 0;
    gCards = cards;
}

CardConfiguration CurrentCards() {
    auto lock = LockSetup();
    return gCards;
}

// A fieldbus makes all 40 channels available. Without one a channel needs the analog card of its
// slot, four channels to a slot: channel 7 belongs to slot index 1, and channel 23 gives 5, which
// the bound rejects before the array is read.
bool IsAnalogChannelAvailable(const CardConfiguration& cards, std::uint16_t channel) {
    if (channel >= 40) return false;
    if (cards.fieldbusType != 0) return true;
    const unsigned slot = channel / 4u;
    return slot < kSlots && cards.cardType[slot] == kAnalogCard;
}

// Inputs 0 to 5 need no card; 6 to 13 need the digital card in the last slot or a fieldbus.
bool IsDigitalInputAvailable(const CardConfiguration& cards, std::uint16_t input) {
    if (input >= 14) return false;
    return input < 6 || cards.cardType[kSlots - 1] == kDigitalCard || cards.fieldbusType != 0;
}

// Unlike the digital inputs, relays 6 to 11 are not made available by a fieldbus.
bool IsRelayAvailable(const CardConfiguration& cards, std::uint16_t relay) {
    if (relay >= 12) return false;
    return relay < 6 || cards.cardType[kSlots - 1] == kDigitalCard;
}

bool AreAnalogOutputsAvailable(const CardConfiguration& cards) { return cards.cardType[kSlots - 1] == kDigitalCard; }

bool IsAnalogChannelAvailable(std::uint16_t channel) { return IsAnalogChannelAvailable(CurrentCards(), channel); }
bool IsDigitalInputAvailable(std::uint16_t input) { return IsDigitalInputAvailable(CurrentCards(), input); }
bool IsBatchApplication() {
    const std::uint32_t code = CurrentCards().applicationCode;
    return code == 3 || code == 4;
}

bool AreMathChannelsAvailable() { return CurrentCards().applicationCode > 0; }
bool IsRelayAvailable(std::uint16_t relay) { return IsRelayAvailable(CurrentCards(), relay); }
bool AreAnalogOutputsAvailable() { return AreAnalogOutputsAvailable(CurrentCards()); }

// Holds the setup lock across the refresh, which takes it again, so the lock must allow nesting
// within one thread.
void ResetCalibrationSelection() {
    auto lock = LockSetup();
    UpdateCardConfiguration();
    ModuleState* state = StateOf(CalibrationModule());
    if (state == nullptr) return;
    for (const char* name : {"CL_CHANNEL", "CL_RANGE"}) {
        const Record* r = nullptr;
        if (state->record.Find(name, r) == ParamStatus::Ok) state->record.Preset(*r, 0, 0);
    }
}

}  // namespace vt::params
