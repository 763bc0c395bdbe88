#pragma once
// CEditChoice: the value editor of a selection parameter (its list's
// entries that the handler allows) and of a yes/no parameter ("No", "Yes").
// The entries stand in a vertical list with the stored value selected and a
// last entry "✗" that leaves without a change; OK stores the selected value.
// The window shrinks to a short list and keeps its full size (with a scroll
// bar) for a long one.

#include <cstdint>

#include "firmware/menus/CEditor.hpp"

class CChoiceItem;
class CVertList;

class CEditChoice : public CEditor {
public:
    static constexpr uint16_t kMaxEntries = 123;  // parameter entries; the cancel entry comes on top
    static constexpr char16_t kCancelMark = u'\u2717';

    // capacity: the most parameter entries a list may show (at most 123).
    CEditChoice(GuiThing* ownerWindow, int16_t x, int16_t y, int16_t width, int16_t height, const ModuleFormat* format,
                uint16_t capacity, CBasicWindow* const* softKeyWindow, uint8_t ownerFlag);
    ~CEditChoice() override;

    int32_t Message(GuiMessage* msg) override;
    void Resize(const GuiArea& area) override;
    void RemoveChildren(bool keepMenuLink) override;
    void Open(const Record* parameter, uint16_t instance, const char16_t* title, bool redraw) override;
    void Layout() override;
    bool ValidateValue() override;
    void BuildFields() override {}
    void BuildExtras() override;
    void BuildKeys() override {}
    void OnSoftKey(int16_t key) override;
    void OnWheel(int32_t step) override;
    void StoreValue() override;
    void SetSoftKeys() override;

    // --- what tests read ---------------------------------------------------
    CVertList* List() const { return cList; }
    uint16_t EntryCount() const { return entryCount; }
    CChoiceItem* Item(int slot) const { return slot >= 0 && slot <= capacity ? items[slot] : nullptr; }
    uint16_t CurrentValue() const { return currentValue; }
    uint16_t VisibleLines() const { return visibleLines; }
    int16_t LineHeight() const { return lineHeight; }
    const GuiArea& FullWindowArea() const { return fullWindow; }
    int32_t SelectedIndex() const;

private:
    void BuildChoiceList();
    void FitToEntries();
    void OnOk();
    // Appends the next free item with the value, text and alignment.
    void AppendEntry(uint16_t value, const char16_t* text, uint8_t alignment);

    int16_t lineHeight = 0;
    uint16_t capacity = 0;
    uint16_t visibleLines = 0;
    GuiArea fullWindow;
    GuiArea fullList;
    GuiArea fullOk;
    uint16_t currentValue = 0;
    uint16_t entryCount = 0;
    CChoiceItem* items[kMaxEntries + 1] = {};
    CVertList* cList = nullptr;
};
