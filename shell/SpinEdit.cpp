/*
 * Holds the edited number as text, so that typing can pass through states that are no number, and
 * parses it when a value is asked for. SetValue writes a clamped number back as text, while Type
 * only appends and checks no range. Typed text therefore meets the range in Exit, which needs the
 * value saved by DoEnter when the field was emptied.
 */
#include "shell/SpinEdit.hpp"

#include <algorithm>
#include <charconv>

namespace shell {

TExtSpinEdit::TExtSpinEdit(std::int32_t minValue, std::int32_t maxValue, std::int32_t value, int maxLength,
                           std::int32_t increment)
    : minValue(minValue), maxValue(maxValue), increment(increment), maxLength(maxLength) {
    SetValue(value);
}

std::int32_t TExtSpinEdit::GetValue() const {
    std::int32_t value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars accepts a leading minus but no plus, so the plus is skipped by hand.
    if (begin != end && *begin == '+') ++begin;
    auto [stop, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || stop != end || begin == end) return minValue;
    return value;
}

std::int64_t TExtSpinEdit::CheckValue(std::int64_t value) const {
    if (maxValue == minValue) return value;
    return std::clamp<std::int64_t>(value, minValue, maxValue);
}

void TExtSpinEdit::SetValue(std::int64_t value) {
    // CheckValue lets any 64-bit value through when both limits are equal; the second clamp keeps
    // the text readable for GetValue, as when UpClick goes one past INT32_MAX.
    value = std::clamp<std::int64_t>(CheckValue(value), INT32_MIN, INT32_MAX);
    text = std::to_string(value);
}

bool TExtSpinEdit::IsValidChar(char key) const {
    const auto code = static_cast<unsigned char>(key);
    bool valid = key == '+' || key == '-' || key == '.' || key == ',' || (key >= '0' && key <= '9') ||
                 (code < 32 && key != '\r');
    if (!editorEnabled && (code >= 32 || key == 8 || code == 46)) valid = false;
    return valid;
}

bool TExtSpinEdit::Type(char key) {
    if (!IsValidChar(key)) return false;
    if (static_cast<unsigned char>(key) < 32) return true;  // control characters edit, they add nothing
    if (maxLength > 0 && static_cast<int>(text.size()) >= maxLength) return true;  // cut by the length limit
    text.push_back(key);
    return true;
}

void TExtSpinEdit::Exit() {
    if (text.empty()) text = std::to_string(savedValue);
    const std::int32_t value = GetValue();
    if (CheckValue(value) != value) SetValue(value);
}

}  // namespace shell
