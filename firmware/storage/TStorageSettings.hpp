#pragma once
// The storage settings that the storage manager fills from the setup and
// hands to the memory, which hands them to the external media's file systems.

#include <cstdint>

namespace vt::storage {

struct TStorageSettings {
    std::uint32_t memoryMode = 0;  // MEM_MODE: 1 ring (the oldest files make room), 0 stack
    char serialNumber[13] = {};
    std::uint32_t memoryFormat = 0;   // MEM_FMT: 1 CSV text, 0 binary copies
    std::uint32_t formatOptions = 0;  // FMT_OPT: the CSV's duration form
    char separator = ';';             // ',' or ';'
    std::uint8_t zero = 0;
    std::uint8_t quote = 0;         // 1: the separator is the decimal sign, numbers are quoted
    std::uint32_t csvDateTime = 1;  // CSV_DT: 0 one date/time column, else two
};

}  // namespace vt::storage
