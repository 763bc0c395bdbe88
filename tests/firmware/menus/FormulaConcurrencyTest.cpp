// The formula editor under its two threads: the toolkit's thread types and
// opens the settings menu over and over while the framework's thread runs
// that menu and accepts its references into the same formula.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "firmware/menus/CEditMath.hpp"
#include "firmware/menus/CEditMathEditors.hpp"
#include "firmware/menus/CMenuItem.hpp"
#include "firmware/menus/EditorTestSupport.hpp"
#include "firmware/screens/CVertList.hpp"
#include "gui-toolkit/GuiLock.hpp"

namespace vt::menus::test {
namespace {

class FormulaConcurrencyTest : public EditorTest {};

TEST_F(FormulaConcurrencyTest, ReferencesAreInsertedWhileTheToolkitTypes) {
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
    std::thread toolkit([&] {
        for (int i = 0; i < 1500; ++i) {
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
    int accepted = 0;
    while (!stop) {
        Pump(settings);
        GuiLockGuard lock;
        if (settings->GetState() != CMenu::State::Idle) continue;
        for (int i = 0; i < settings->LinesOnPage(); ++i)
            if (const vt::params::Record* r = settings->Item(i)->GetRecord(); r && r->Name() == "ME_M_OK")
                settings->GetList()->SetSelected(settings->Item(i));
        auto* accept = new evReturn;
        if (!settings->GenerateDefaultEvent(accept)) delete accept;
        ++accepted;
    }
    toolkit.join();
    Pump(settings);
    tk.Drain();
    const std::u16string shown = editor->Field()->GetShownText();
    EXPECT_LE(shown.size(), 200u);
    EXPECT_LE(static_cast<std::size_t>(editor->Field()->GetCursorIndex()), shown.size());
    EXPECT_GT(opened.load(), 0);
    EXPECT_GT(accepted, 0);
    editor.reset();
}

}  // namespace
}  // namespace vt::menus::test
