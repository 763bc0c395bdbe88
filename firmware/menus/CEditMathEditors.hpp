#pragma once
// CEditMathEditors: the small menu in which the formula editor composes a
// channel reference. It shows the math-editor module (channel kind, signal
// type, channel number or range, and the line "✓ Accept") for the reference
// kind the editor publishes; accepting inserts the reference at the
// formula's caret, Escape at the top closes it without a change. Everything
// else is the menu engine: only the start, accept and close hooks are its own.
//
// It runs on the menus' framework thread like every menu; the insertion into
// the formula happens there, under the GUI lock the engine holds, and reads
// the module's record under the setup lock. It has no owner screen: the
// engine's paths that give a screen back send nothing.

#include <cstdint>

#include "firmware/menus/CMenu.hpp"

class CEditMath;

class CEditMathEditors : public CMenu {
public:
    static constexpr std::int16_t kWidth = 500;

    CEditMathEditors(const TMenuLayout* layout, const char* name, std::uint8_t tagFlag, RtThread* thread);
    ~CEditMathEditors() override;

    // The descriptor over the math-editor module: a 500-pixel menu centred
    // on the device screen, in the editor's format and with its soft keys.
    static void GetLayout(TMenuLayout& layout, const vt::params::ModuleFormat* format,
                          CBasicWindow* const* softKeyWindow);

    void SetKind(std::uint32_t kind) { referenceKind = kind; }
    std::uint32_t Kind() const { return referenceKind; }

    void OnStart() override;
    void OnAccept() override;
    void OnClose() override;
    std::int32_t GetExitMessage() override { return 0; }

    CEditMath* GetItsCEditMath() const { return itsCEditMath; }
    void StoreItsCEditMath(CEditMath* editor) { itsCEditMath = editor; }
    // Both sides; the old partner forgets this menu first.
    void ReplaceItsCEditMath(CEditMath* editor);
    void LinkItsCEditMath(CEditMath* editor) { ReplaceItsCEditMath(editor); }
    void CleanUpRelations() { ReplaceItsCEditMath(nullptr); }

private:
    std::uint32_t referenceKind = 27;
    CEditMath* itsCEditMath = nullptr;
};
