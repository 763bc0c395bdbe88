#pragma once
// The device's GUI texts by language index (0 German, 1 Czech, 2 English,
// 3 Polish, 4 Russian) and text id, as the setup parameter model holds them.

#include <cstdint>

class IGuiTextTable {
public:
    virtual ~IGuiTextTable() = default;
    // UTF-16, never null: an unknown id or a language of 5 or more gives an empty text.
    virtual const char16_t* GetGuiText(std::uint8_t language, std::uint16_t id) const = 0;
};
