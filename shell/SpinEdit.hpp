#pragma once
// The spin edit's value rule (TSpinEdit_X with TExtSpinEdit's restore on
// exit), without the drawing: the page runs the same rule on its side, and
// the program applies it again to every value the page sends.

#include <cstdint>
#include <string>

namespace shell {

class TExtSpinEdit {
public:
    TExtSpinEdit(std::int32_t minValue, std::int32_t maxValue, std::int32_t value, int maxLength = 0,
                 std::int32_t increment = 1);

    std::int32_t MinValue() const { return minValue; }
    std::int32_t MaxValue() const { return maxValue; }
    int MaxLength() const { return maxLength; }
    const std::string& Text() const { return text; }

    // The text as a decimal integer; MinValue when it is not one.
    std::int32_t GetValue() const;
    void SetValue(std::int64_t value);
    // Clamped into the range; unchanged when MinValue equals MaxValue.
    std::int64_t CheckValue(std::int64_t value) const;

    // A typed character: true when it is taken (appended, within the length
    // limit); false when it is refused (the edit gives a cue).
    bool IsValidChar(char key) const;
    bool Type(char key);
    void Clear() { text.clear(); }
    void UpClick() { SetValue(static_cast<std::int64_t>(GetValue()) + increment); }
    void DownClick() { SetValue(static_cast<std::int64_t>(GetValue()) - increment); }

    // Focus entry saves the value; exit restores it into an empty text, then
    // clamps the value into the range.
    void DoEnter() { savedValue = GetValue(); }
    void Exit();

    bool editorEnabled = true;

private:
    std::int32_t minValue, maxValue, increment;
    int maxLength;
    std::string text = "0";
    std::int32_t savedValue = 0;
};

}  // namespace shell
