// Writes the Shift-JIS table of the toolkit's input-method path from the C
// library's code page 932 converter: the single-byte codes 0x20-0x7F and
// 0xA1-0xDF and the double-byte codes 0x8140-0xFC4B outside the user-defined
// range 0xF040-0xF9FC; 0x7F maps to U+203E as on the device.
// Run once: sjisgen > gui-toolkit/data/ShiftJis.tsv
#include <iconv.h>

#include <cstdio>

int main() {
    iconv_t cd = iconv_open("UTF-16LE", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::perror("iconv_open CP932");
        return 1;
    }
    auto convert = [&](unsigned char* in, size_t length, unsigned& out) {
        char buffer[8];
        char* ip = reinterpret_cast<char*>(in);
        char* op = buffer;
        size_t il = length, ol = sizeof buffer;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0 || op - buffer != 2) return false;
        out = static_cast<unsigned char>(buffer[0]) | (static_cast<unsigned char>(buffer[1]) << 8);
        return true;
    };
    std::printf("# Shift-JIS code\tUTF-16 (hex), code page 932; 0x7F -> U+203E\n");
    for (unsigned c = 0x20; c <= 0xDF; ++c) {
        if (c > 0x7F && c < 0xA1) continue;
        unsigned char b = static_cast<unsigned char>(c);
        unsigned u;
        if (c == 0x7F)
            std::printf("%x\t%x\n", c, 0x203E);
        else if (convert(&b, 1, u))
            std::printf("%x\t%x\n", c, u);
    }
    for (unsigned c = 0x8140; c <= 0xFC4B; ++c) {
        if (c >= 0xF040 && c <= 0xF9FC) continue;
        unsigned char b[2] = {static_cast<unsigned char>(c >> 8), static_cast<unsigned char>(c)};
        unsigned u;
        if (convert(b, 2, u)) std::printf("%x\t%x\n", c, u);
    }
    iconv_close(cd);
    return 0;
}
