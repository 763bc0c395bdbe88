#pragma once
// GUI texts for tests: the English forms that the firmware's runtime and
// measurement use (and the German forms that are known), until the parameter
// model's table exists. Languages other than German fall back to English;
// a language of 5 or more and an unknown id give an empty text.

#include <cstdint>

#include "firmware/core/IGuiTextTable.hpp"

class FakeGuiTexts : public IGuiTextTable {
public:
    const char16_t* GetGuiText(std::uint8_t language, std::uint16_t id) const override;
};
