#pragma once
// Records exchanged between the measurement and the I/O cards.

#include <cstddef>
#include <cstdint>

// Input configuration an analog channel hands to its card (44 bytes).
struct TAnalogInputConfig {
    std::uint32_t rangeType;
    float rangeStart;
    float rangeEnd;
    float lowerFrequency;
    float upperFrequency;
    float pulseWeight;
    float filterTime;  // seconds
    std::uint8_t comparisonPoint;
    std::uint8_t unused29[3];
    float comparisonTemperature;
    float lineResistance;
    std::uint8_t reserved40;
    std::uint8_t connection;
    std::uint8_t namur;
    std::uint8_t unused43;
};
static_assert(sizeof(TAnalogInputConfig) == 44);
static_assert(offsetof(TAnalogInputConfig, comparisonTemperature) == 32);
static_assert(offsetof(TAnalogInputConfig, connection) == 41);

// Card record of one slot (148 bytes); the simulation fills only the type.
struct TCardInfo {
    std::uint32_t type;  // 0 none, 1 analog, 2 digital, 3 power supply with inputs, 4 not yet read
    std::uint8_t rest[144];
};
static_assert(sizeof(TCardInfo) == 148);

// Card type codes.
inline constexpr std::uint32_t kCardNone = 0;
inline constexpr std::uint32_t kCardAnalog = 1;
inline constexpr std::uint32_t kCardDigital = 2;
inline constexpr std::uint32_t kCardPowerSupplyInputs = 3;
inline constexpr std::uint32_t kCardNotRead = 4;

// What a card answers to a calibration-word query: two values, each with its
// word, and a text of 20 characters that is terminated only when shorter.
struct TCalWordRecord {
    float value1;
    std::int32_t word1;
    float value2;
    std::int32_t word2;
    char text[20];
};
static_assert(sizeof(TCalWordRecord) == 36);

// One typed value of a card command: the type code (0 byte, 2 word, 4 long,
// 6 float, 7 text) and the value in its type's layout.
struct TTypedValue {
    std::uint32_t type;
    std::uint8_t value[20];
};
static_assert(sizeof(TTypedValue) == 24);

// Text answers of the cards' queries, terminator included.
inline constexpr std::size_t kCardTextSize = 64;
// Reply bytes a card command may hand back.
inline constexpr std::size_t kCardReplyCapacity = 512;
