// The handler slots of the parameter and node records, and their binding.
//
// Behaviour that the records cannot express lives in plain functions; each
// area of a module binds its functions to records by name in one table
// (HandlerArea). The registry merges the areas' tables per record, so two
// areas may bind different slots of one record (the change scan binds
// OnChildChanged of the channel nodes, the channel area their visibility).
//
// Handlers run with the setup lock held by their caller. Texts are UTF-16;
// every text a handler writes into a caller's buffer stays within the given
// capacity (terminator included) and is terminated.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "firmware/parameters/ParamModel.hpp"

namespace vt::params {

// Every caller of GetEntryText passes a buffer of at least this many units,
// so the longest list entries (30 characters) are never cut.
inline constexpr std::uint16_t kEntryTextCapacity = 31;

// Parameter handler slots (0..10; 7 and 11 are reserved).
using ComputeValueFn = const char16_t* (*)(std::uint16_t instance, std::uint16_t maxLength, char16_t* buffer);
using IsVisibleFn = std::uint16_t (*)(std::uint16_t instance);
using IsEntryAllowedFn = std::uint16_t (*)(std::uint16_t instance, std::uint16_t entryValue);
using GetEntryTextFn = const char16_t* (*)(std::uint16_t instance, std::uint16_t entryValue, std::uint16_t capacity,
                                           char16_t* buffer);
using ValidateInputFn = std::uint16_t (*)(std::uint16_t instance, const void* newValue);
using OnChangedFn = std::int16_t (*)(std::uint16_t instance);
using OnEditCancelledFn = void (*)(std::uint16_t instance);
using LimitFn = double (*)();
using BeforeEditFn = std::uint16_t (*)(std::uint16_t instance, std::uint16_t zero);

struct ParamHandlers {
    ComputeValueFn computeValue = nullptr;        // slot 0
    IsVisibleFn isVisible = nullptr;              // slot 1
    IsEntryAllowedFn isEntryAllowed = nullptr;    // slot 2
    GetEntryTextFn getEntryText = nullptr;        // slot 3
    ValidateInputFn validateInput = nullptr;      // slot 4
    OnChangedFn onChanged = nullptr;              // slot 5
    OnEditCancelledFn onEditCancelled = nullptr;  // slot 6
    LimitFn lowerLimit = nullptr;                 // slot 8
    LimitFn upperLimit = nullptr;                 // slot 9
    BeforeEditFn beforeEdit = nullptr;            // slot 10
};

// Node handler slots (0..6; 5 is reserved), and one of this system's own
// after them.
using GetTitleFn = const char16_t* (*)(std::uint16_t instance, std::uint16_t subIndex, std::uint16_t maxLength,
                                       char16_t* buffer);
using NodeIsVisibleFn = std::uint16_t (*)(std::uint16_t instance, std::uint16_t subIndex);
using NeedsFastRefreshFn = std::uint16_t (*)(std::uint16_t instance, std::uint16_t subIndex);
using OnEnterFn = std::int32_t (*)(std::uint16_t instance);
using MayLeaveFn = std::uint16_t (*)(std::uint16_t instance, std::uint16_t subIndex);
using OnChildChangedFn = void (*)(std::uint16_t instance);

struct NodeHandlers {
    GetTitleFn getTitle = nullptr;                  // slot 0
    NodeIsVisibleFn isVisible = nullptr;            // slot 1
    NeedsFastRefreshFn needsFastRefresh = nullptr;  // slot 2
    OnEnterFn onEnter = nullptr;                    // slot 3
    MayLeaveFn mayLeave = nullptr;                  // slot 4
    OnChildChangedFn onChildChanged = nullptr;      // slot 6
    // The page is open when its menu closes without the user leaving it
    // (the menu's idle close, the graphic manager's close, a screen put in
    // front of it): ends what the page started, as its leave check would,
    // and asks nothing (the answer is not read). A page that binds none
    // keeps what the leave check alone does (no set points written back).
    MayLeaveFn onMenuClosed = nullptr;
};

struct ParamBinding {
    const char* name;  // a parameter, text or separator line of the area's module
    ParamHandlers handlers;
};

struct NodeBinding {
    const char* name;  // a node of the area's module
    NodeHandlers handlers;
};

// One area's registration table.
struct HandlerArea {
    const char* area;
    const ModuleDesc& (*module)();
    std::span<const ParamBinding> params;
    std::span<const NodeBinding> nodes;
};

// Every area bound so far.
std::span<const HandlerArea* const> HandlerAreas();

// The merged handlers of a record of a module; null when no area binds any
// slot of it (every slot then has its default).
const ParamHandlers* ParamHandlersOf(const ModuleDesc& module, const Record& record);
const NodeHandlers* NodeHandlersOf(const ModuleDesc& module, const Record& record);

// What is wrong with the bindings: a name missing from its module, a slot
// that the record's kind does not have, a slot bound twice. Empty when sound.
std::vector<std::string> CheckHandlerBindings(std::span<const HandlerArea* const> areas = HandlerAreas());

// Copies a text into a caller's buffer of `capacity` units, cut and
// terminated; returns the buffer (null for a zero capacity).
const char16_t* CopyBounded(std::u16string_view text, char16_t* buffer, std::uint16_t capacity);
// Fills a text pattern into a caller's buffer of `capacity` units, cut and
// terminated: each "%d" takes the number, the first "%s" `first` and the
// second `second` (further ones stay empty). The pattern is data, never a
// format string. Returns the buffer (null for a zero capacity).
const char16_t* FormatBounded(std::u16string_view pattern, std::uint32_t number, char16_t* buffer,
                              std::uint16_t capacity, std::u16string_view first = {}, std::u16string_view second = {});

}  // namespace vt::params
