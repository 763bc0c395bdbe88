/*
 * Replays a byte string as actions on one text control and compares the control's text with a
 * predicted one. GuiTextFuzzRun builds the scene and the control from the first bytes, then hands
 * the rest to Drive together with the model and the invariant check that fit the control. A model
 * reads text, cursor and mark from the live control, so it has to run before the message is sent;
 * the invariants run after it. One Input is shared throughout, so the same bytes give the same
 * steps, and the first mismatch ends the run.
 */
#include "GuiTextFuzz.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "GuiTextScene.hpp"
#include "gui-toolkit/GuiEditBox.hpp"
#include "gui-toolkit/GuiEditField.hpp"

namespace {
constexpr uint16_t Editable = 0x0100;
const int32_t fieldLimits[] = {-1, 0, 1, 4, 30};
const int32_t boxLimits[] = {0, 1, 50, 1000};

class Input {
public:
    Input(const uint8_t* data, size_t size) : data(data), size(size) {}
    bool More() const { return at < size; }
    // Past the end this yields 0, so a step begun with the last byte still completes: a key step
    // then gets KeyCode's case 0 with 32 + 0, a blank, and no modifiers.
    uint8_t Byte() { return at < size ? data[at++] : 0; }

private:
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

// The first text has 74 characters, more than the field limit of 30 and the box limit of 50, so
// pasting it has to be cut short. The empty one must leave the text as it is.
std::u16string ClipboardText(uint8_t kind) {
    switch (kind % 5) {
        case 0:
            return std::u16string(70, u'7') + u"long";
        case 1:
            return u"a\r\nb\rc\nd";
        case 2:
            return u"\u0085\u0001x\u0090";  // characters without glyphs
        case 3:
            return u"1";
        default:
            return u"";
    }
}

uint16_t KeyCode(Input& in) {
    const uint8_t b = in.Byte();
    switch (b % 8) {
        case 0:
        case 1:
            return static_cast<uint16_t>(32 + in.Byte() % 95);  // printable
        case 2:
            return static_cast<uint16_t>(in.Byte() % 32);  // control characters, Enter, Escape, Backspace
        case 3:
        case 4:
            return static_cast<uint16_t>(600 + in.Byte() % 16);
        case 5:
            return static_cast<uint16_t>(650 + in.Byte() % 12);
        case 6:
            return static_cast<uint16_t>(0x80 + in.Byte() % 0x20);  // no glyph
        default:
            return in.Byte() % 2 ? u'\r' : u'\n';
    }
}

// A code from 32 up is not enough: one without a width in GuiFont16 counts as not typed, and the
// models then expect no insertion.
bool Printable(uint16_t key) { return key >= 32 && GuiCharWidth(&GuiFont16, key) != 0; }

std::u16string Cut(const std::u16string& text, int32_t max) {
    return max >= 0 && static_cast<int32_t>(text.size()) > max ? text.substr(0, max) : text;
}

std::string Describe(const char* what, const std::u16string& expected, const std::u16string& actual) {
    std::string out = std::string(what) + ": expected \"";
    for (char16_t c : expected) out += c < 128 ? static_cast<char>(c) : '?';
    out += "\" got \"";
    for (char16_t c : actual) out += c < 128 ? static_cast<char>(c) : '?';
    return out + "\"";
}

// --- the edit field ----------------------------------------------------------------

std::u16string FieldModel(GuiEditField* f, uint16_t type, uint16_t key, int32_t mods, const std::u16string& clip) {
    const std::u16string text = TextOf(f);
    const int32_t length = static_cast<int32_t>(text.size()), max = f->MaxLength();
    const bool marked = f->Flags() & GuiEditField::MarkShown;
    // Clamping b from a upwards keeps the substr calls in range and turns a reversed mark into an
    // empty one: with length 5, start 3 and end 1, b becomes 3.
    const int32_t a = std::clamp(f->GetMarkStart(), 0, length), b = std::clamp(f->GetMarkEnd(), a, length);
    const int32_t c = f->Cursor();
    auto withoutMark = [&] { return (a == 0 && b >= length) ? std::u16string() : text.substr(0, a) + text.substr(b); };
    if (type == GuiMsg::Cut) return marked && length ? Cut(withoutMark(), max) : text;
    if (type == GuiMsg::Paste) {
        if (clip.empty()) return text;
        if (!length) return Cut(clip, max);
        if (marked || (f->Flags() & GuiEditField::AllMarked)) {
            const std::u16string rest = withoutMark();
            if (rest.empty()) return Cut(clip, max);
            // rest has already lost the mark, so the clipboard goes in at a: "abcde" marked from 1
            // to 3 with "1" pasted gives rest "ade" and then "a1de".
            return Cut(rest.substr(0, a) + clip + rest.substr(a), max);
        }
        return Cut(text.substr(0, c) + clip + text.substr(c), max);
    }
    if (type != GuiMsg::KeyDown) return text;
    if ((mods & GuiMod::Shift) && (key == GuiKey::Left || key == GuiKey::Right)) return text;
    if (marked) {
        if (Printable(key)) {
            const std::u16string k(1, key);
            // Replacing a mark has no test for a full field, only the cut afterwards: with max 4,
            // "5555" and an empty mark at 1, the key a gives "5a555" and then "5a55".
            return Cut((a == 0 && b >= length) ? k : text.substr(0, a) + k + text.substr(b), max);
        }
        if (key == GuiKey::Backspace || key == GuiKey::Delete) return Cut(withoutMark(), max);
    } else if (Printable(key)) {
        // Without a mark a full field refuses the key instead of pushing out its last character. A
        // limit of 0 skips this test and lets Cut empty the result.
        if (max > 0 && length >= max) return text;
        return Cut(text.substr(0, c) + std::u16string(1, key) + text.substr(c), max);
    } else if (key == GuiKey::Backspace) {
        return c > 0 && length ? Cut(text.substr(0, c - 1) + text.substr(c), max) : text;
    } else if (key == GuiKey::Delete) {
        return length > c ? text.substr(0, c) + text.substr(c + 1) : text;
    }
    if (key == GuiKey::Escape && f->SavedText()) return Cut(f->SavedText(), max);
    return text;
}

std::string FieldInvariants(GuiEditField* f) {
    const int32_t length = f->TextLength();
    if (f->Cursor() < 0 || f->Cursor() > length) return "cursor outside the text";
    if (f->ScrollOffset() < 0 || f->ScrollOffset() > f->Cursor()) return "scroll offset past the cursor";
    if (f->Flags() & GuiEditField::MarkShown) {
        if (f->GetMarkStart() < 0 || f->GetMarkStart() > length || f->GetMarkEnd() < 0 || f->GetMarkEnd() > length)
            return "mark outside the text";
    }
    return "";
}

// --- the edit box ------------------------------------------------------------------

std::u16string BoxModel(GuiEditBox* box, uint16_t type, uint16_t key, int32_t mods, const std::u16string& clip) {
    const std::u16string text = TextOf(box);
    const int32_t length = static_cast<int32_t>(text.size()), limit = box->MaxChars();
    const int32_t i = box->IndexOf(box->Cursor());
    const bool selected = box->Flags() & GuiEditBox::SelectionShown;
    GuiTextPos first, last;
    box->GetSelectionOrder(first, last);
    // IndexOf turns column and line into an index into the text. Taking the larger value for b
    // keeps it from falling before a, where joining the two halves would repeat characters.
    const int32_t a = box->IndexOf(first), b = std::max(a, box->IndexOf(last));
    auto insertAt = [&](int32_t at, const std::u16string& s) { return text.substr(0, at) + s + text.substr(at); };
    if (type == GuiMsg::Cut) return selected ? text.substr(0, a) + text.substr(b) : text;
    if (type == GuiMsg::Paste) {
        if (clip.empty()) return text;
        const int32_t pasted = static_cast<int32_t>(clip.size());
        if (!length) return clip.substr(0, std::min(pasted, limit));
        // The box shortens the pasted text, not the result as the field does: with limit 50,
        // length 45 and 74 characters pasted, the first 5 go in at the cursor and the text behind
        // it survives. A shown selection is not replaced.
        const int32_t count = length + pasted > limit ? limit - length : pasted;
        return count <= 0 ? text : insertAt(i, clip.substr(0, count));
    }
    if (type != GuiMsg::KeyDown) return text;
    if (!(box->Flags() & (GuiEditBox::CursorShown | GuiEditBox::SelectionShown))) return text;
    if ((mods & GuiMod::Shift) && (key == GuiKey::Home || (key >= GuiKey::Up && key <= GuiKey::Right))) return text;
    if (selected) {
        // The limit plays no part here, and with a selection shown Enter and Backspace leave the
        // text alone, unlike Delete.
        if (Printable(key)) return text.substr(0, a) + std::u16string(1, key) + text.substr(b);
        if (key == GuiKey::Delete) return text.substr(0, a) + text.substr(b);
        return text;
    }
    if (Printable(key) || key == GuiKey::Enter) {
        const char16_t c = key == GuiKey::Enter ? u'\r' : key;
        if (!length) return limit == 0 ? text : std::u16string(1, c);
        return length >= limit ? text : insertAt(i, std::u16string(1, c));
    }
    // CR and LF count as two characters, so Backspace right after a CR LF pair takes only the LF
    // and leaves the CR.
    if (key == GuiKey::Backspace) return i > 0 ? text.substr(0, i - 1) + text.substr(i) : text;
    if (key == GuiKey::Delete) return i < length ? text.substr(0, i) + text.substr(i + 1) : text;
    return text;
}

std::string InsideText(GuiEditBox* box, const GuiTextPos& pos, const char* what) {
    const int32_t length = box->TextLength();
    if (!length) return pos == GuiTextPos{} ? "" : std::string(what) + " in a box without text";
    const int32_t start = box->LineStartIndex(pos.Line);
    // The sum is held against the end of the text, not of the line: in 10 characters, a line
    // starting at 6 accepts column 4 and rejects column 5.
    if (start < 0 || pos.Column < 0 || start + pos.Column > length)
        return std::string(what) + " (" + std::to_string(pos.Column) + ", " + std::to_string(pos.Line) +
               ") outside the text of " + std::to_string(length) + " characters in " +
               std::to_string(box->LineCount()) + " lines";
    return "";
}

std::string BoxInvariants(GuiEditBox* box) {
    std::string error = InsideText(box, box->Cursor(), "cursor");
    if (error.empty() && (box->Flags() & GuiEditBox::SelectionShown)) {
        error = InsideText(box, box->SelectionStart(), "selection start");
        if (error.empty()) error = InsideText(box, box->SelectionEnd(), "selection end");
    }
    if ((box->Flags() & GuiEditBox::CursorShown) && (box->Flags() & GuiEditBox::SelectionShown))
        error = "cursor and selection shown together";
    // A box lower than one line shows none: its top line may be the line count.
    if (box->TopLine() < 0 || box->TopLine() > box->LineCount()) error = "top line outside";
    return error;
}

// Runs steps until the input ends, 400 are done or a check fails. Clipboard, focus and pointer
// steps go on to the next step without comparing; whatever they change is the starting point of
// the next model call, which reads the live control.
template <class Control, class Model, class Invariants>
std::string Drive(TextScene& s, Control* control, GuiThing* other, Input& in, Model model, Invariants invariants) {
    s.Focus(control);
    for (int step = 0; in.More() && step < 400; ++step) {
        const uint8_t what = in.Byte();
        uint16_t type = GuiMsg::KeyDown, key = 0;
        int32_t mods = 0;
        switch (what % 16) {
            case 0:
                s.tk.pm->SetClipboardText(ClipboardText(in.Byte()).c_str());
                continue;
            case 1:
                type = GuiMsg::Cut;
                break;
            case 2:
                type = GuiMsg::Copy;
                break;
            case 3:
                type = GuiMsg::Paste;
                break;
            case 4:
                s.Focus(other);
                s.Focus(control);
                continue;
            case 5: {
                // Pointer press, move and release inside or beside the control.
                const GuiArea& c = control->Client;
                // With Left 100 and Width 20, x runs from 95 to 124. It is declared first, so its
                // byte comes before that of y.
                const int x = c.Left - 5 + in.Byte() % (c.Width() + 10), y = c.Top - 5 + in.Byte() % (c.Height() + 10);
                const uint16_t kinds[] = {GuiMsg::PointerDown, GuiMsg::PointerMove, GuiMsg::PointerUp,
                                          GuiMsg::PointerEntered, GuiMsg::PointerLeft};
                GuiMessage m = PointerMessage(kinds[in.Byte() % 5], x, y);
                m.Target = control;
                // The message goes straight to the control, not through the manager's dispatch, so
                // points beside it arrive too.
                control->Message(&m);
                s.tk.Drain();
                continue;
            }
            default:
                key = KeyCode(in);
                mods = in.Byte() & 0x7F;
                // Ctrl+F4 would close the scene's window, which is not what is tested.
                if (key == GuiKey::F4) mods &= ~GuiMod::Ctrl;
                break;
        }
        const std::u16string clip = s.Clipboard();
        const std::u16string before = TextOf(control);
        // Keys and clipboard messages reach only the input thing; a key the
        // control passes on may have moved the focus away.
        const bool routed = s.tk.pm->GetInputThing() == control;
        // Computed before sending, because the message may change the cursor, mark and text the
        // model reads.
        const std::u16string expected = routed ? model(control, type, key, mods, clip) : TextOf(control);
        if (type == GuiMsg::KeyDown)
            s.Key(key, mods);
        else
            s.Send(type);
        const std::u16string actual = TextOf(control);
        if (actual != expected)
            return Describe("text", expected, actual) + " after step " + std::to_string(step) + " (message " +
                   std::to_string(type) + ", key " + std::to_string(key) + ", modifiers " + std::to_string(mods) + ")";
        const std::string error = invariants(control);
        if (!error.empty())
            return error + Describe(" text", before, actual) + " after step " + std::to_string(step) + " (message " +
                   std::to_string(type) + ", key " + std::to_string(key) + ", modifiers " + std::to_string(mods) + ")";
    }
    return "";
}
}  // namespace

std::string GuiTextFuzzRun(const uint8_t* data, size_t size) {
    Input in(data, size);
    TextScene s;
    // Somewhere for the focus to go in Drive. The tested control ends at x 375 at most (120 +
    // 255), so the two never overlap.
    auto* other = s.Place(new GuiEditField(GuiArea(600, 400, 700, 423), u"x", 9, GuiFrame::Line | Editable, 8));
    const uint8_t pick = in.Byte();
    const uint8_t width = in.Byte();
    if (pick % 2 == 0) {
        const int32_t max = fieldLimits[(pick / 2) % 5];
        const std::u16string start = std::u16string(std::max(max, 2) + 3, u'5');  // longer than the maximum
        auto* field = s.Place(new GuiEditField(GuiArea(100, 100, 100 + 20 + width, 123), start.c_str(), 5,
                                               GuiFrame::Line | Editable, max));
        field->SetSignals(0xFFFF);
        return Drive(s, field, other, in, FieldModel, FieldInvariants);
    }
    // The bits of pick are used apart: 0x55 is odd, so a box; 85 / 2 % 4 is 2, so limit 50; 0x40
    // turns word wrap on, 0x20 is clear, and 0x10 sets the text.
    const int32_t limit = boxLimits[(pick / 2) % 4];
    auto* box =
        new GuiEditBox(GuiArea(100, 100, 100 + 20 + width, 100 + 20 + in.Byte() % 120), 5,
                       GuiFrame::Line | Editable | (pick & 0x40 ? GuiTextBoxStyle::WordWrap : 0), nullptr, limit);
    box->SetSignals(0xFFFF);
    s.Place(box);
    if (pick & 0x20) box->SetScrollMode(GuiScrollMode::VAuto);
    // These are 50 characters with each CR and LF counted, as many as the third box limit allows.
    if (pick & 0x10) box->SetText(u"one two three\r\nfour\n\nfive six seven eight nine ten");
    return Drive(s, box, other, in, BoxModel, BoxInvariants);
}

#ifdef VT_GUI_TEXT_FUZZER
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The abort is what libFuzzer records as a finding; the error text itself is not printed.
    if (!GuiTextFuzzRun(data, size).empty()) std::abort();
    return 0;
}
#endif
