// Text controls: Append to a word-wrapped box, typing into an edit box with
// its one-line redraw, and a one-line scroll, each beside a full redraw of
// the same box.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/BenchGuiToolkit.hpp"
#include "gui-toolkit/GuiEditBox.hpp"
#include "gui-toolkit/GuiTextBox.hpp"
#include "gui-toolkit/GuiVScroll.hpp"

namespace {
// 1,000 characters of words in lines of about 60 characters.
std::u16string Words(int characters, bool lineBreaks) {
    static const std::u16string words[] = {u"measured ", u"value ", u"channel ", u"limit, ", u"relay ", u"group-"};
    std::u16string text;
    // Adds whole words until the length is reached or passed; the resize below cuts off the
    // excess, possibly within a word.
    for (int i = 0; static_cast<int>(text.size()) < characters; ++i) {
        text += words[i % 6];
        // Every eighth word has its last character replaced by a carriage return, so the length
        // stays the same. The first line is 57 characters long, with "value" and the return at its
        // end.
        if (lineBreaks && i % 8 == 7) text.back() = u'\r';
    }
    text.resize(characters);
    return text;
}

void BM_TextBoxAppend100(benchmark::State& state) {
    BenchGuiToolkit gui;
    auto* box =
        new GuiTextBox(GuiArea(100, 100, 500, 300), 1, GuiFrame::Line | GuiTextBoxStyle::WordWrap, nullptr, 1000);
    box->SetScrollMode(GuiScrollMode::VAuto);
    gui.pm->Add(box, true);
    // The text has no line breaks of its own, so all lines in the box come from word wrapping.
    box->SetText(Words(1000, false).c_str());
    // Built before the loop, so that making the string is not timed.
    const std::u16string more = Words(100, false);
    for (auto _ : state) box->Append(more.c_str(), false);
}
BENCHMARK(BM_TextBoxAppend100)->Unit(benchmark::kMicrosecond);

// Common start for the typing and full-redraw benchmarks, so both work on the same text and cursor
// position. The toolkit is declared first because the constructor needs its manager to add the
// box.
struct EditBench {
    BenchGuiToolkit gui;
    GuiEditBox* box;
    EditBench() {
        box = new GuiEditBox(GuiArea(100, 50, 700, 430), 1, GuiFrame::Line | 0x0100, nullptr, 100000);
        gui.pm->Add(box, true);
        box->SetText(Words(1000, true).c_str());
        gui.pm->GiveFocus(box);
        // Just past the middle of the 1000 characters, so text follows the cursor when a key is
        // typed.
        box->SetCursorIndex(505);
        box->DrawCursor();
    }
    // Hands the key straight to the box, so the message queue plays no part in the time.
    void Key(uint16_t code) {
        GuiMessage key(box, GuiMsg::KeyDown);
        key.Param = code;
        box->Message(&key);
    }
};

void BM_EditBoxTypeInTheMiddle(benchmark::State& state) {
    EditBench b;
    for (auto _ : state) {
        b.Key(u'x');
        state.PauseTiming();
        // Removes the typed letter with the clock stopped, so each pass starts from the same text
        // and cursor. Without it the text would grow by one character a pass.
        b.Key(GuiKey::Backspace);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EditBoxTypeInTheMiddle)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

void BM_EditBoxFullRedraw(benchmark::State& state) {
    EditBench b;
    for (auto _ : state) {
        b.box->Invalidate(b.box->Full);
        b.box->Draw();
    }
}
BENCHMARK(BM_EditBoxFullRedraw)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

struct ScrollBench {
    BenchGuiToolkit gui;
    GuiTextBox* box;
    ScrollBench() {
        box = new GuiTextBox(GuiArea(100, 50, 700, 430), 1, GuiFrame::Line, nullptr, 100000);
        box->SetScrollMode(GuiScrollMode::VAuto);
        gui.pm->Add(box, true);
        // Lines average 56 characters, so this makes about 107 of them, far more than fit into a
        // box 381 pixels high, and there is room to scroll.
        box->SetText(Words(6000, true).c_str());
        // Paints the box once before timing, so that the first scroll starts from a finished
        // picture.
        box->Invalidate(box->Full);
        box->Draw();
    }
};

void BM_TextBoxOneLineScroll(benchmark::State& state) {
    ScrollBench b;
    bool down = true;
    for (auto _ : state) {
        if (down)
            b.box->ScrollLineDown();
        else
            b.box->ScrollLineUp();
        // Going down and up in turn returns to the same place every two passes, so even a long run
        // never reaches the end of the text.
        down = !down;
    }
}
BENCHMARK(BM_TextBoxOneLineScroll)->Unit(benchmark::kMicrosecond);

void BM_TextBoxFullRedraw(benchmark::State& state) {
    ScrollBench b;
    for (auto _ : state) {
        // Needed on each pass, so that Draw repaints the whole box for the comparison with the
        // one-line scroll.
        b.box->Invalidate(b.box->Full);
        b.box->Draw();
    }
}
BENCHMARK(BM_TextBoxFullRedraw)->Unit(benchmark::kMicrosecond);
}  // namespace
