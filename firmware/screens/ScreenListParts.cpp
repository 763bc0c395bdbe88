/*
 * Building blocks that list screens call while they set up and draw: list box defaults, titles,
 * row backgrounds, result-page soft keys and persistent storage. The functions keep no state of
 * their own; they work on the window, row or buffer passed in. Storage comes from the SRAM store
 * first and falls back to a heap block owned by the caller.
 */
#include "firmware/screens/ScreenListParts.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/FormatFields.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/screens/CBasicWindow.hpp"
#include "gui-toolkit/GuiWindow.hpp"

namespace {
constexpr std::uint16_t kTransparent = 0x4000;
constexpr std::int32_t kEscCode = 1005, kGoToCode = 1014, kNextCode = 1011;
}  // namespace

void PrepareScreenList(GuiThing* window, GuiThing* thing) {
    auto* list = static_cast<GuiWindow*>(thing);
    if (!list) return;
    list->Colors[0] = 15;
    list->SetScrollMode(GuiScrollMode::VAuto);
    list->Status = static_cast<std::uint16_t>(list->Status & ~0x440);
    if (window) window->Add(list, false);
}

void CopyGuiText(char16_t* out, std::size_t capacity, const vt::params::ModuleFormat* format, std::uint16_t id) {
    if (!out || capacity == 0) return;
    const std::u16string_view text = vt::params::GuiText(
        vt::params::DisplayLanguage(format ? vt::format::Load(format->language) : vt::params::kEnglish), id);
    // One unit stays reserved for the terminator: with a capacity of 21, at most 20 units are
    // copied and the fill writes at least one zero.
    const std::size_t n = std::min(text.size(), capacity - 1);
    std::fill(std::copy_n(text.begin(), n, out), out + capacity, u'\0');
}

bool BeginRowDraw(GuiThing& row) {
    const std::uint16_t style = row.Style();
    const bool selected = (style & GuiListStyle::Selected) != 0;
    std::uint8_t fill = selected ? row.Colors[1] : row.Colors[0];
    // The parent's colour replaces even the selected one here, yet the return value still reports
    // the selection.
    if ((style & kTransparent) && row.Parent()) fill = row.Parent()->Colors[0];
    row.BeginDraw();
    // A transparent row with a flat frame paints no background, so what lies behind it stays
    // visible.
    if (!((style & kTransparent) && (style & GuiFrame::Mask) == GuiFrame::Flat)) row.DrawFrame(fill);
    return selected;
}

bool SetResultPageSoftKeys(CBasicWindow& window, std::uint16_t count, std::uint16_t full) {
    const auto on = [&](std::uint8_t key, std::int32_t code) {
        window.SetSoftKey(key, code, true, CBasicWindow::kFieldText, CBasicWindow::kFieldFill, false);
    };
    const auto off = [&](std::uint8_t key) {
        window.SetSoftKey(key, 0, true, CBasicWindow::kUnavailableText, CBasicWindow::kUnavailableFill, false);
    };
    on(0, kEscCode);
    if (count > 0)
        on(1, kGoToCode);
    else
        off(1);
    // A full page may have a successor, so with full = 10 a count of 10 enables this key and
    // returns false, while a count of 4 disables it and returns true.
    if (count >= full)
        on(2, kNextCode);
    else
        off(2);
    off(3);
    return count > 0 && count < full;
}

std::uint8_t* AllocateScreenBlock(CSRAMMgr* store, std::uint32_t key, std::uint32_t size, const char* tag,
                                  std::unique_ptr<std::uint8_t[]>& heapBlock) {
    if (!store) store = GetSRAMMgr();
    std::uint8_t* data = nullptr;
    const std::int32_t result = store ? store->AllocSRAMVar(key, size, &data) : -1;
    // A negative result or a null pointer leads to the heap; the caller must keep heapBlock alive
    // as long as it uses the returned pointer.
    if (result < 0 || !data) {
        heapBlock = AllocateHeapBlock(size, tag);
        if (!heapBlock) heapBlock.reset(new std::uint8_t[size]());
        data = heapBlock.get();
        std::memset(data, 0, size);
    } else if (result != 0) {
        // Only a result of 0 leaves the stored content as it was; a positive one means the block
        // has to be cleared before use.
        std::memset(data, 0, size);
    }
    return data;
}
