#pragma once
// What a value editor needs of the menu that opens it: a reactive receiver
// for its answers (evReturn, evEscape, evCodeValid), the menu's window that
// takes the focus back when the editor closes, and the two links the menu
// keeps to it (its active editor, its editor of that class).

#include <cstdint>

class CEditor;
class GuiThing;
class RtReactive;
namespace vt::params {
struct Record;
}

class IEditorOwner {
public:
    // The receiver of the editor's events; null drops them.
    virtual RtReactive* EditorEventTarget() = 0;
    // The menu's window, which gets the input focus when an editor closes.
    virtual GuiThing* EditorMenuWindow() = 0;
    // The editor closed: the menu has no active editor any more.
    virtual void ClearActiveEditor(CEditor* editor) = 0;
    // The editor is being taken apart: the menu forgets it.
    virtual void ForgetEditor(CEditor* editor) = 0;
    // A parameter reached by its direct-access code: checked as the menu
    // checks its own lines; hidden there, nothing opens (false); otherwise
    // its editor opens, or first the code entry its access mode needs.
    virtual bool OpenTargetEditor(const vt::params::Record*, std::uint16_t) { return false; }

protected:
    ~IEditorOwner() = default;
};
