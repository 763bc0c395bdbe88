/*
 * Converts between payload bytes and service frames: SOH, two address characters, STX, the data
 * with escapes, ETX and a check byte. Decoding scans a buffer for the first frame with an accepted
 * address and returns its payload length or one of the error codes.
 */
#include "platform/service/ServiceFrame.hpp"

namespace platform::service {

int ServiceFrame::DecodeFrame(const std::uint8_t* in, std::size_t inLength, std::uint8_t* out, std::size_t outSize) {
    if (outSize == 0) return kTooLong;
    // States: 0 outside a frame, 1 and 2 the address characters, 3 STX expected, 4 data, 5 the
    // byte after an escape, 6 the check byte.
    int state = 0;
    std::uint8_t check = 0;
    std::size_t count = 0;
    std::uint8_t previous = 0;
    out[0] = 0;
    for (std::size_t i = 0; i < inLength; ++i) {
        const std::uint8_t b = in[i];
        if (b == kSOH && state != 6) {
            state = 1;
            previous = b;
            continue;
        }
        switch (state) {
            case 0:
                break;
            case 1:
                state = 2;
                break;
            case 2: {
                // The first address character is judged only now, together with the second, which
                // is why previous is kept. A frame for another address is skipped up to the next
                // SOH.
                const bool own =
                    previous == static_cast<std::uint8_t>(kAddress[0]) && b == static_cast<std::uint8_t>(kAddress[1]);
                const bool any = previous == 'A' && b == 'A';
                state = own || any ? 3 : 0;
                break;
            }
            case 3:
                if (b == kSTX) {
                    check = 0;
                    count = 0;
                    out[0] = 0;
                    state = 4;
                } else {
                    state = 0;
                }
                break;
            case 4:
            case 5: {
                // The check is the XOR of every byte after STX as sent, with escape bytes and the
                // closing ETX included.
                check ^= b;
                if (state == 4 && b == kEscape) {
                    state = 5;
                    break;
                }
                if (state == 4 && b == kETX) {
                    state = 6;
                    break;
                }
                // An escaped byte loses its top bit, so 0x82 becomes 0x02; a doubled escape byte
                // stands for itself.
                const std::uint8_t data = state == 5 && b != kEscape ? static_cast<std::uint8_t>(b & 0x7F) : b;
                // One place is kept for the terminating 0: with outSize 4, three data bytes fit
                // and a fourth returns kTooLong.
                if (count + 1 >= outSize) return kTooLong;
                out[count++] = data;
                out[count] = 0;
                state = 4;
                break;
            }
            case 6:
                return b == check ? static_cast<int>(count) : kBadCheck;
        }
        previous = b;
    }
    return kNoFrame;
}

// out needs room for the worst case, in which every byte is escaped: 2 * length + 6, so 12 bytes
// for a length of 3.
std::size_t ServiceFrame::EncodeFrame(const std::uint8_t* data, std::size_t length, std::uint8_t* out) {
    std::size_t n = 0;
    out[n++] = kSOH;
    out[n++] = static_cast<std::uint8_t>(kAddress[0]);
    out[n++] = static_cast<std::uint8_t>(kAddress[1]);
    out[n++] = kSTX;
    std::uint8_t check = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t b = data[i];
        if (NeedsEscape(b)) {
            const auto escaped = static_cast<std::uint8_t>(b | 0x80);
            out[n++] = kEscape;
            out[n++] = escaped;
            // Both bytes go into the check because the decoder adds them up before it undoes the
            // escape.
            check ^= kEscape ^ escaped;
        } else {
            out[n++] = b;
            check ^= b;
        }
    }
    out[n++] = kETX;
    check ^= kETX;
    out[n++] = check;
    return n;
}

std::string ServiceFrame::Encode(std::string_view data) {
    std::string frame(EncodedSize(data.size()), '\0');
    const std::size_t n = EncodeFrame(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(),
                                      reinterpret_cast<std::uint8_t*>(frame.data()));
    // Cuts the buffer down to the bytes really written.
    frame.resize(n);
    return frame;
}

}  // namespace platform::service
