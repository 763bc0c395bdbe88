#pragma once
// The 12 relays of the cards: collects the requests of all users of one
// measuring cycle (error relays of the channels, limits, math channels, the
// memory warning) and switches every relay once at the end of the cycle with
// its contact mode.
//
// Threads: ClearRelays, SwitchRelay and UpdateRelays run on the measurement
// thread inside the cycle; the setup operations on the measurement manager's
// thread while the measurement is idle; GetRelay and GetRelayMode are also
// read by other threads (relaxed single values, no lock).

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "firmware/core/IRelais.hpp"

class I_HAL_IOCards;
namespace vt::params {
struct ModuleFormat;
}

class CRelais : public IRelais {
public:
    static constexpr int kRelayCount = 12;
    static constexpr std::uint32_t kVarKey = 0x80000;
    static constexpr std::uint32_t kVarSize = 25;
    static constexpr std::uint32_t kVarWarningShown = 12;  // byte of the warning-shown flag
    static constexpr std::uint16_t kMediaFullText = 22;    // GUI text "%d%% media full"

    // The format block's second byte selects the language of the warning text.
    explicit CRelais(const vt::params::ModuleFormat* formatBlock);
    ~CRelais() override;
    CRelais(const CRelais&) = delete;
    CRelais& operator=(const CRelais&) = delete;

    void UpdateRelays() override;
    std::uint8_t GetRelay(std::uint8_t relay) override;
    std::uint32_t GetRelayMode(std::uint8_t relay) override;
    void SwitchRelay(std::uint8_t relay, std::uint8_t on) override;
    void SetupRelay(std::uint8_t relay, const std::uint32_t* mode, std::uint8_t collective) override;
    void ClearRelays() override;
    // The state the last UpdateRelays gave relay 0 to 11 at the cards (its
    // request, inverted for an opening relay); 0 for another relay.
    std::uint8_t GetOutputState(std::uint8_t relay) const;

    // Relay 0 to 11 of the memory-full warning; any other value: none.
    void SetMemoryWarningRelay(std::int16_t relay);
    // Percent of the SD card in use from which the warning is raised; 0 off.
    void SetMemoryWarningLevel(std::uint16_t percent) { warningLevel = percent; }

    void SetItsI_HAL_IOCards(I_HAL_IOCards* cards) { itsI_HAL_IOCards = cards; }
    I_HAL_IOCards* GetItsI_HAL_IOCards() const { return itsI_HAL_IOCards; }
    void ClearLinks();

    // The relays' persistent block: the requests of the last cycle and the
    // warning-shown flag.
    const std::uint8_t* GetVar() const { return pVar; }

private:
    void CheckMemoryWarning();

    std::array<std::atomic<std::uint8_t>, kRelayCount> requests{};
    std::int16_t warningRelay = -1;
    std::uint16_t warningLevel = 0;
    std::array<std::atomic<std::uint32_t>, kRelayCount> modes{};
    std::array<std::uint8_t, kRelayCount> collective{};
    const vt::params::ModuleFormat* formatBlock;
    std::uint8_t* pVar = nullptr;
    std::unique_ptr<std::uint8_t[]> heapVar;  // when the memory has no room for the block
    I_HAL_IOCards* itsI_HAL_IOCards = nullptr;
};
