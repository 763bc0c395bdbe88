// The formula editor under its two threads: the toolkit's thread types and
// opens the settings menu over and over while the framework's thread runs
// that menu and accepts its references into the same formula. The rounds of
// key presses run in three parts, each on an editor of its own, so that the
// parts can run side by side.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "firmware/menus/CEditMath.hpp"
#include "firmware/menus/CEditMathEditors.hpp"
#include "firmware/menus/CMenuItem.hpp"
#include "firmware/menus/EditorTestSupport.hpp"
#include "firmware/screens/CVertList.hpp"
#include "gui-toolkit/GuiLock.hpp"

namespace vt::menus::test {
namespace {

constexpr int kRounds = 1500;  // key presses in all
constexpr int kParts = 3;
constexpr int kAcceptsWanted = 3;  // references accepted between the key presses

// The parameter: the part of the rounds that a test runs.
class FormulaConcurrencyTest : public EditorTest, public ::testing::WithParamInterface<int> {};

TEST_P(FormulaConcurrencyTest, ReferencesAreInsertedWhileTheToolkitTypes) {
    const std::int16_t param = module.AddParam("M_FORMEL", vt::params::kFormula, 201, -1, "");
    FinishModule();
    auto editor = std::make_unique<CEditMath>(menuWindow, 10, 31, 600, 400, &format, &softKeys, 0);
    Link(*editor);
    editor->Relayout();
    editor->Open(Param(param), 0, u"Formula", true);
    tk.Drain();
    CEditMathEditors* settings = editor->GetItsCEditMathEditors();
    ASSERT_NE(settings, nullptr);

    std::atomic<bool> stop{false};
    std::atomic<int> opened{0};
    std::atomic<int> accepted{0};
    std::thread toolkit([&] {
        // The part's rounds, and on until the framework's thread has accepted
        // references in between (a busy machine may not run it for a while),
        // for a minute at most.
        const int first = GetParam() * (kRounds / kParts);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        for (int i = first;
             i < first + kRounds / kParts || (accepted < kAcceptsWanted && std::chrono::steady_clock::now() < deadline);
             ++i) {
            {
                // The toolkit's loop holds the GUI lock while it dispatches.
                GuiLockGuard lock;
                GuiMessage press(editor.get(), 0);
                const int position = i % 3 == 0 ? CEditMath::kFirstChannelKey + i % 7 : i % 2 ? 1 : CEditMath::kBackKey;
                press.Type = GuiMsg::Signal(CEditMath::RowKey(position).id, 4);
                press.Source = editor->MathKey(position);
                editor->Message(&press);
                if (settings->Parent() != nullptr) ++opened;
                tk.Drain();
            }
            std::this_thread::yield();
        }
        stop = true;
    });
    while (!stop) {
        Pump(settings);
        {
            GuiLockGuard lock;
            if (settings->GetState() == CMenu::State::Idle) {
                for (int i = 0; i < settings->LinesOnPage(); ++i)
                    if (const vt::params::Record* r = settings->Item(i)->GetRecord(); r && r->Name() == "ME_M_OK")
                        settings->GetList()->SetSelected(settings->Item(i));
                auto* accept = new evReturn;
                if (!settings->GenerateDefaultEvent(accept)) delete accept;
                ++accepted;
            }
        }
        // The framework's thread waits for its queue between events; the
        // toolkit's thread takes the GUI lock meanwhile.
        std::this_thread::yield();
    }
    toolkit.join();
    Pump(settings);
    tk.Drain();
    const std::u16string shown = editor->Field()->GetShownText();
    EXPECT_LE(shown.size(), 200u);
    EXPECT_LE(static_cast<std::size_t>(editor->Field()->GetCursorIndex()), shown.size());
    EXPECT_GT(opened.load(), 0);
    EXPECT_GE(accepted.load(), kAcceptsWanted);
    editor.reset();
}

INSTANTIATE_TEST_SUITE_P(Rounds, FormulaConcurrencyTest, ::testing::Range(0, kParts),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Part" + std::to_string(info.param + 1);
                         });

}  // namespace
}  // namespace vt::menus::test
