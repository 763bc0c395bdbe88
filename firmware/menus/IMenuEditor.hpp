// What a menu needs of a value editor and of its code entry, and the one
// place where a menu gets them made. A menu makes its code entry when it is
// built and every other editor when a line of its type is first edited; a
// kind the factory cannot make (null) is handled like a type no editor
// exists for: the edit ends at once with evEscape.
#pragma once

#include <cstdint>

class CBasicWindow;
class CMenu;
class GuiThing;
class IFormelParser;
namespace vt::params {
struct Record;
}

class IMenuEditor {
public:
    virtual ~IMenuEditor() = default;
    // Shows the editor over its menu for one instance of a parameter and
    // takes the input focus. OK stores the value and sends evReturn to the
    // menu, Cancel sends evEscape; either way the editor closes itself and
    // clears the menu's active editor.
    virtual void Open(const vt::params::Record* record, std::uint16_t instance, const char16_t* title, bool redraw) = 0;
    // The code entry: asks for the code of a level (1 release, 2 set point,
    // 3 and 4 service) and answers evCodeValid (level) or evEscape.
    virtual void OpenCode(const char16_t* title, std::uint32_t level, std::uint16_t releaseCode,
                          std::uint16_t setPointCode, bool redraw) = 0;
    // Takes the editor off the screen without storing or reporting anything
    // (the menu cancels it); nothing when it is not shown.
    virtual void CloseQuietly() = 0;
    // Takes the editor and what it shows over itself out of the toolkit's
    // tree without drawing, and changes nothing else: the toolkit ends.
    virtual void DetachFromToolkit() = 0;
    // The editor's window, for the menu's focus and its destruction.
    virtual GuiThing* WindowPart() = 0;
    // The formula parser that checks a formula before it is stored; only
    // the formula editor has a use for it.
    virtual void SetFormulaParser(IFormelParser*) {}
};

// The editors a menu makes, by the value types they edit.
enum class MenuEditorKind : std::uint8_t {
    Numeric,       // types 0-7, 10-15
    Choice,        // 8, 20
    Text,          // 9
    DateTime,      // 16-18, 23
    IpAddress,     // 19
    Formula,       // 21
    DirectAccess,  // 22
    CodeEntry,     // the access-code entry
    Count
};

// Geometry and links every editor of a menu gets.
struct MenuEditorPlace {
    int16_t x = 0, y = 0, width = 600, height = 400;
    // The choice editor's width: 30 of the menu font's widest letter and a margin.
    int16_t choiceWidth = 600;
    // The longest list of the layout: the choice editor's capacity.
    std::uint16_t choiceLines = 0;
    // The variable holding the window whose soft keys the editors use.
    CBasicWindow* const* softKeyWindow = nullptr;
    std::uint8_t ownerFlag = 0;
};

// Makes the editor of a kind for a menu, owned by the menu afterwards; null
// when the kind has no editor.
class IMenuEditorFactory {
public:
    virtual ~IMenuEditorFactory() = default;
    virtual IMenuEditor* Make(MenuEditorKind kind, CMenu& menu, const MenuEditorPlace& place) = 0;
};

// The factory the menus use unless their descriptor names another.
IMenuEditorFactory& DefaultMenuEditorFactory();

// The editor kind of a value type; Count for a type no editor edits.
MenuEditorKind EditorKindOf(std::uint8_t type);
