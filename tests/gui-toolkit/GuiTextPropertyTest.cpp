// Random key sequences against edit fields and edit boxes (through the fuzz
// entry, so the fuzz target's properties hold in every test run), and random
// texts in word-wrapped boxes against a simple reference line breaker.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "GuiTextFuzz.hpp"
#include "GuiTextScene.hpp"
#include "gui-toolkit/GuiTextBox.hpp"

namespace {
// Hard lines first (CR, CR LF and LF end a line; a final LF adds no empty
// line, a final CR does), then each hard line wrapped greedily: a line ends
// after the last blank, comma or hyphen (not its first character) once its
// width reaches the wrap width, or before the character that reached it, and
// never leaves a line without characters.
int ReferenceLineCount(const std::u16string& text, int wrapWidth) {
    if (text.empty()) return 0;
    std::vector<std::u16string> hard(1);
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            if (c == u'\n' && i + 1 == text.size()) break;
            hard.emplace_back();
        } else {
            hard.back() += c;
        }
    }
    int lines = 0;
    for (const std::u16string& h : hard) {
        size_t start = 0;
        ++lines;
        while (start < h.size()) {
            int width = 0;
            size_t next = h.size();
            long lastBreak = -1;
            for (size_t i = start; i < h.size(); ++i) {
                const char16_t c = h[i];
                if ((c == u' ' || c == u',' || c == u'-') && i != start) lastBreak = static_cast<long>(i);
                width += GuiCharWidth(&GuiFont16, c);
                if (width >= wrapWidth) {
                    const size_t at =
                        lastBreak >= 0 ? static_cast<size_t>(lastBreak) + 1 : (i == start ? start + 1 : i);
                    if (at < h.size()) {
                        next = at;
                        break;
                    }
                }
            }
            if (next >= h.size()) break;
            ++lines;
            start = next;
        }
    }
    return lines;
}

std::u16string RandomText(std::mt19937& random) {
    static const std::u16string pieces[] = {u"\r",
                                            u"\n",
                                            u"\r\n",
                                            u"\r\n\r\n",
                                            u"\n\n",
                                            u"    ",
                                            u" ",
                                            u"word",
                                            u"a,b",
                                            u"x-y",
                                            u"mmmmmmmmmmmmmmmmmmmmmmmmmmmmmm",
                                            u"i"};
    std::u16string text;
    const int n = static_cast<int>(random() % 30);
    for (int i = 0; i < n; ++i) text += pieces[random() % std::size(pieces)];
    return text;
}
}  // namespace

TEST(GuiTextProperty, RandomKeySequencesKeepTextCursorAndLimits) {
    constexpr int kRuns = 200;
    std::mt19937 random(27);
    for (int run = 0; run < kRuns; ++run) {
        std::vector<uint8_t> input(2 + random() % 300);
        for (auto& b : input) b = static_cast<uint8_t>(random());
        input[0] = static_cast<uint8_t>(run);  // every control and limit in turn
        const std::string error = GuiTextFuzzRun(input.data(), input.size());
        ASSERT_EQ(error, "") << "run " << run;
    }
}

TEST(GuiTextProperty, WordWrapMatchesAReferenceLineBreaker) {
    std::mt19937 random(114);
    TextScene s;
    for (int run = 0; run < 400; ++run) {
        const int width = 1 + static_cast<int>(random() % 800);
        auto* box = new GuiTextBox(GuiArea(0, 0, width + 1, 300), 1, GuiFrame::Line | GuiTextBoxStyle::WordWrap,
                                   nullptr, 10000);
        const std::u16string text = RandomText(random);
        box->SetText(text.c_str());
        ASSERT_EQ(box->LineCount(), ReferenceLineCount(text, width - 5)) << "width " << width << " run " << run;
        for (int32_t line = 0; line < box->LineCount(); ++line) {
            int32_t length = 0;
            const int32_t start = box->GetLineStart(line, length);
            ASSERT_GE(start, 0);
            // A line that ends in a wrap holds at least one character.
            const int32_t next = box->LineStartIndex(line + 1);
            if (next >= 0 && text[next - 1] != u'\r' && text[next - 1] != u'\n') {
                ASSERT_GT(length, 0);
            }
        }
        delete box;
    }
}
