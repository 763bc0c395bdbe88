// The menu descriptor: what the owner of a menu hands to CMenu's
// constructor. The owner may drop it afterwards; the menu copies what it
// keeps. Records, texts and the format block are static data of the model.
#pragma once

#include <cstdint>

#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/ParamModel.hpp"
#include "firmware/parameters/ValueRecord.hpp"
#include "firmware/screens/TWindowLayout.hpp"

class CBasicWindow;
class IMenuEditorFactory;

// Where a menu finds the handlers of its module's records: the registered
// handler tables unless a test module brings its own.
struct MenuHandlerSource {
    const vt::params::ParamHandlers* (*param)(const vt::params::ModuleDesc&,
                                              const vt::params::Record&) = &vt::params::ParamHandlersOf;
    const vt::params::NodeHandlers* (*node)(const vt::params::ModuleDesc&,
                                            const vt::params::Record&) = &vt::params::NodeHandlersOf;
};

struct TMenuLayout {
    static constexpr std::uint16_t kMaxLines = 101;
    static constexpr std::uint16_t kMaxChoiceLines = 123;

    std::int16_t x = 0, y = 0, width = 800, height = 480;
    std::int16_t listMargin = 0;
    std::uint16_t frameStyle = 1;
    // The module's value record (module, values, changed bytes); its module
    // gives the records, the name index and the top page (its roots).
    vt::params::ValueRecord* values = nullptr;
    std::uint16_t lineCount = 0;
    std::uint16_t choiceLineCount = 0;
    std::uint16_t titleTextId = 0;
    std::uint16_t compareLength = 8;
    std::uint8_t accessControl = 0;
    std::uint8_t nodeMarker = 0;
    std::uint8_t idInHeader = 0;
    std::uint8_t fitToContent = 0;
    std::uint8_t changedColour = 0;
    std::int16_t entryMessageId = -1;
    std::int16_t leaveQuestionId = -1;
    std::uint8_t endLine = 0;
    TWindowLayout windowLayout{};
    // The variable that holds the window whose soft keys show the menu's;
    // null or a null variable: the menu's own.
    CBasicWindow* const* softKeyWindow = nullptr;
    MenuHandlerSource handlers{};
    // Null: DefaultMenuEditorFactory().
    IMenuEditorFactory* editors = nullptr;
    // The pause of a page build (milliseconds) with the GUI lock held and the
    // setup lock free; null: the thread sleeps.
    void (*pause)(std::uint32_t milliseconds) = nullptr;
};
