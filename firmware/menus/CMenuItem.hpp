// CMenuItem: one line of a menu page. It shows a menu node (a sub-menu) or
// one instance of a parameter: the title, a colon, the value text in the
// colour that tells whether the value was changed, and the value's unit.
// A menu makes its lines once and re-fills them with SetItem at every page
// build; they draw themselves.
#pragma once

#include <atomic>
#include <cstdint>

#include "firmware/screens/CGuiTextThing.hpp"

class CMenuFkts;
struct MenuHandlerSource;
namespace vt::params {
struct ModuleDesc;
struct ModuleFormat;
struct Record;
}  // namespace vt::params

class CMenuItem : public CGuiTextThing {
public:
    enum Kind : std::uint32_t { kNode = 0, kParameter = 1, kBack = 2, kEnd = 3 };
    static constexpr std::uint16_t kValueLength = 30;
    static constexpr std::uint16_t kLongValueLength = 200;
    static constexpr int kTitleLength = 56;
    static constexpr int kParamTitleLength = 25;
    static constexpr std::uint8_t kInactiveColour = 8;
    static constexpr std::uint16_t kSelected = 0x1000, kTransparent = 0x4000, kFocusable = 0x8000;

    CMenuItem(const GuiArea& area, const vt::params::ModuleFormat* format, std::uint16_t id, std::uint16_t valueColumn,
              std::uint16_t style, const GuiFontPage* font, std::uint8_t nodeMarker);
    ~CMenuItem() override;

    int32_t Message(GuiMessage* msg) override;
    void Draw() override;
    void SetColor(std::uint8_t index, std::uint8_t colour) override;

    virtual void Clear();
    virtual void SetItem(const vt::params::Record* parentNode, std::uint32_t kind, const vt::params::Record* record,
                         std::uint16_t instance, std::uint16_t subIndex, std::int16_t visibility);
    virtual void Refresh();
    // Brings a computed value up to date, re-reads the value text and redraws.
    virtual void UpdateValue();
    virtual void ComputeTitleWidth();
    virtual bool GetUnitText(char16_t* buffer, std::size_t capacity);
    virtual std::uint16_t GetUnitInstance(const vt::params::Record& unit);
    virtual bool FormatUnitParameter(const vt::params::Record& unit, char16_t* buffer, std::size_t capacity);
    virtual void BuildTitle();
    virtual void UpdateValueText();

    void SetSelected(bool flag, bool redraw);
    void SetMenuFkts(CMenuFkts* library) { menuFkts = library; }
    void ClearMenuFkts() { menuFkts = nullptr; }
    void SetHandlerSource(const MenuHandlerSource* source) { handlers = source; }
    void SetInList(bool flag) { inList = flag ? 1 : 0; }

    bool IsInList() const { return inList != 0; }
    bool IsActive() const { return active != 0; }
    bool IsChanged() const { return changed != 0; }
    std::uint16_t GetSubIndex() const { return subIndex; }
    std::uint16_t GetInstance() const { return instance; }
    std::int16_t GetVisibilityCode() const { return visibility; }
    std::uint32_t GetKind() const { return kind; }
    const vt::params::Record* GetRecord() const { return record; }
    const vt::params::Record* GetParentNode() const { return parentNode; }
    const char16_t* GetTitle() const { return title; }
    const char16_t* GetValueText() const { return value; }
    std::uint16_t GetValueCapacity() const { return valueCapacity; }
    std::int16_t GetTitleWidth() const { return titleWidth; }
    std::uint8_t ValueColour(int which) const { return valueColours[which]; }

    // The unit-instance override of the handlers: 0xFFFF = none. The menus
    // clear it before a node's entered handler runs.
    static void SetUnitInstanceOverride(std::uint16_t instance) { unitOverride = instance; }
    static std::uint16_t GetUnitInstanceOverride() { return unitOverride; }

protected:
    void Store(const vt::params::Record* parentNode, std::uint32_t kind, const vt::params::Record* record,
               std::uint16_t instance, std::uint16_t subIndex, std::int16_t visibility);
    // Selectable (toolkit status 0x4) and drawn in the normal colours, or not.
    void SetActive(bool on);
    const vt::params::ModuleDesc* Module() const;
    // Background and frame of a line; the text colour it then draws in.
    std::uint8_t BeginLine();
    // A 2-pixel grey line through the middle, 3 pixels inside each edge;
    // dashed 5 on, 4 off when asked.
    void DrawSeparator(bool dashed);
    int TextTop() const;

    std::uint8_t inList = 0;
    std::uint8_t nodeMarker = 0;
    std::uint8_t active = 0;
    std::uint8_t changed = 0;
    std::uint16_t valueCapacity = kValueLength;
    std::uint16_t valueColumn = 0;
    std::uint16_t subIndex = 0;
    std::uint16_t instance = 0;
    std::int16_t titleWidth = 0;
    std::int16_t visibility = 1;
    std::uint32_t kind = kNode;
    std::uint8_t valueColours[3] = {0, 15, 0};  // normal, selected, changed
    const vt::params::Record* record = nullptr;
    const vt::params::ModuleFormat* format = nullptr;
    const vt::params::Record* parentNode = nullptr;
    char16_t title[kTitleLength + 1] = {};
    char16_t* value = nullptr;
    CMenuFkts* menuFkts = nullptr;
    const MenuHandlerSource* handlers = nullptr;

    static std::atomic<std::uint16_t> unitOverride;
};
