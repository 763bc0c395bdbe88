#pragma once
// The frame layer of the service protocol: SOH, two address characters, STX,
// the escaped data, ETX and an XOR check byte. Data bytes 0x01-0x15 and 0xFF
// go as 0xFF and (byte | 0x80); the check byte folds every byte sent after
// STX up to and including ETX. Requests to "01" or "AA" are accepted;
// answers always carry "01". Pure functions, any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::service {

class ServiceFrame {
public:
    static constexpr std::uint8_t kSOH = 0x01;
    static constexpr std::uint8_t kSTX = 0x02;
    static constexpr std::uint8_t kETX = 0x03;
    static constexpr std::uint8_t kEscape = 0xFF;
    static constexpr char kAddress[3] = "01";
    // The longest frame a connection accepts (4090 data bytes unescaped).
    static constexpr std::size_t kMaxFrame = 4096;
    static constexpr int kNoFrame = -1;
    static constexpr int kTooLong = -2;
    static constexpr int kBadCheck = -3;

    // Decodes the first complete frame of the input into `out`, followed by
    // a zero byte: the number of data bytes, or kNoFrame, kTooLong (the data
    // and its zero do not fit into outSize), kBadCheck.
    static int DecodeFrame(const std::uint8_t* in, std::size_t inLength, std::uint8_t* out, std::size_t outSize);
    // Writes the complete frame of `data` with the device's address into
    // `out`, which must hold EncodedSize(length) bytes; returns its length.
    static std::size_t EncodeFrame(const std::uint8_t* data, std::size_t length, std::uint8_t* out);
    static constexpr std::size_t EncodedSize(std::size_t length) { return 2 * length + 6; }
    static std::string Encode(std::string_view data);
    // The frame that answers what cannot be decoded: the data "9".
    static std::string Failure() { return Encode("9"); }
    static bool NeedsEscape(std::uint8_t byte) { return (byte >= 0x01 && byte <= 0x15) || byte == kEscape; }
};

}  // namespace platform::service
