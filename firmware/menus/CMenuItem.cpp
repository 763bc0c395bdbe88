/*
 * Fills, measures and paints one menu line from a node or parameter record. SetItem stores the
 * record, decides whether the line is active and calls Refresh, which builds the title, formats
 * the value with its unit and works out the title width; Draw then paints these stored results
 * without reading the value again. UpdateValue re-reads the value alone and redraws, while focus
 * messages switch the selected style bit. The module is reached through menuFkts, so SetMenuFkts
 * has to come before SetItem, or the title reads ERROR.
 */
#include "firmware/menus/CMenuItem.hpp"

#include <algorithm>
#include <span>
#include <string_view>

#include "firmware/menus/CMenuFkts.hpp"
#include "firmware/menus/TMenuLayout.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "gui-toolkit/GuiBitmap.hpp"
#include "gui-toolkit/GuiPrompt.hpp"

using vt::params::Record;
using vt::params::RecordKind;

// Shared by all lines, not held per line; 0xFFFF means no override is set.
std::atomic<std::uint16_t> CMenuItem::unitOverride{0xFFFF};

namespace {

// Copies at most `limit` characters of a text, terminated.
void CopyText(char16_t* out, std::size_t limit, std::u16string_view text) {
    // The limit leaves out the terminator, so the target needs limit + 1 elements: title holds 57
    // for a limit of 56.
    const std::size_t n = std::min(limit, text.size());
    std::copy_n(text.data(), n, out);
    out[n] = u'\0';
}

// Never reads past the limit, so a text that fills its buffer without a terminator comes back as
// exactly limit characters.
std::u16string_view Terminated(const char16_t* text, std::size_t limit) {
    std::size_t n = 0;
    while (n < limit && text[n] != u'\0') ++n;
    return {text, n};
}

// The kind of line a parameter record shows: 0 value line, 1 text line, 3
// separator.
int LineKindOf(const Record& r) {
    switch (r.kind) {
        case RecordKind::Parameter:
            return 0;
        case RecordKind::Text:
            return 1;
        case RecordKind::Separator:
            return 3;
        default:
            // Other record kinds are neither titled nor drawn when they arrive as a parameter
            // line.
            return -1;
    }
}

// Stands in wherever no source was set with SetHandlerSource.
const MenuHandlerSource kRegistered{};

}  // namespace

CMenuItem::CMenuItem(const GuiArea& area, const vt::params::ModuleFormat* fmt, std::uint16_t id, std::uint16_t column,
                     std::uint16_t style, const GuiFontPage* font, std::uint8_t marker)
    : CGuiTextThing(area, id, style, nullptr, GuiPrompt::FontKind),
      nodeMarker(marker),
      valueColumn(column),
      titleWidth(static_cast<std::int16_t>(column)),
      format(fmt) {
    SetType(GuiType::Prompt);
    InitClient();
    if (font) SetFont(font);
    // The size must match valueCapacity, which starts at kValueLength; the extra element is for
    // the terminator.
    value = new char16_t[kValueLength + 1]();
    // The value colours are taken from the Colors in force before the lines below replace them.
    // Moved after those lines, they would always be 0, 15, 0.
    valueColours[0] = Colors[2];
    valueColours[1] = Colors[3];
    valueColours[2] = Colors[2];
    Colors[0] = 15;
    Colors[1] = 4;
    Colors[2] = 0;
    Colors[3] = 15;
    if (style & kFocusable) {
        AddStatus(GuiStatus::TabStop);
        SetSignals(2);
    }
    CMenuItem::Clear();
}

CMenuItem::~CMenuItem() {
    // The value buffer is the one thing the line owns; records, format, library and handlers are
    // borrowed.
    delete[] value;
    menuFkts = nullptr;
}

const vt::params::ModuleDesc* CMenuItem::Module() const {
    // Null until a library with values is attached, so callers test the result before they use it.
    return menuFkts && menuFkts->GetValues() ? &menuFkts->GetValues()->Module() : nullptr;
}

// Empties the content only: colours, the active state, the title width and a value buffer that has
// grown all stay as they are.
void CMenuItem::Clear() {
    kind = kNode;
    record = nullptr;
    parentNode = nullptr;
    instance = 0;
    subIndex = 0;
    visibility = 1;
    inList = 0;
    changed = 0;
    title[0] = u'\0';
    value[0] = u'\0';
}

void CMenuItem::SetItem(const Record* parent, std::uint32_t newKind, const Record* newRecord, std::uint16_t newInstance,
                        std::uint16_t newSubIndex, std::int16_t code) {
    Store(parent, newKind, newRecord, newInstance, newSubIndex, code);
    // Codes 1, 3 and 5 make a line selectable. Code 3 also masks the value, as UpdateValueText
    // shows, while code 4 masks it on an inactive line.
    bool on = code == 1 || code == 3 || code == 5;
    // Text and separator lines have nothing to select, so they stay inactive whatever the code
    // says.
    if (kind == kParameter && (!record || LineKindOf(*record) != 0)) on = false;
    SetActive(on);
    Refresh();
}

void CMenuItem::Store(const Record* parent, std::uint32_t newKind, const Record* newRecord, std::uint16_t newInstance,
                      std::uint16_t newSubIndex, std::int16_t code) {
    parentNode = parent;
    kind = newKind;
    record = newRecord;
    instance = newInstance;
    subIndex = newSubIndex;
    visibility = code;
}

void CMenuItem::SetActive(bool on) {
    // The flag steers this class's drawing and focus handling, the status bit tells the toolkit;
    // both change here together.
    active = on ? 1 : 0;
    if (on)
        AddStatus(GuiStatus::Active);
    else
        RemoveStatus(GuiStatus::Active);
}

void CMenuItem::Refresh() {
    BuildTitle();
    if (kind == kParameter)
        UpdateValueText();
    else
        value[0] = u'\0';
    // Has to follow BuildTitle, because the width of a parameter line is measured from the
    // finished title.
    ComputeTitleWidth();
}

void CMenuItem::BuildTitle() {
    title[0] = u'\0';
    const vt::params::ModuleDesc* module = Module();
    if (!record || !module) {
        CopyText(title, kTitleLength, u"ERROR");
        return;
    }
    const MenuHandlerSource& source = handlers ? *handlers : kRegistered;
    // Without a format the texts are taken in language 2.
    const vt::params::Language language = format ? vt::params::DisplayLanguage(format->language) : 2;
    char16_t buffer[kTitleLength + 1] = {};
    if (kind == kParameter) {
        const int lineKind = LineKindOf(*record);
        // A separator keeps the empty title set at the top.
        if (lineKind != 0 && lineKind != 1) return;
        const vt::params::ParamHandlers* h = source.param(*module, *record);
        const char16_t* computed =
            h && h->computeValue ? h->computeValue(instance, kParamTitleLength, buffer) : nullptr;
        // The text is read through the returned pointer, not from buffer. Null or an empty text
        // falls back to the title stored in the record.
        if (computed && computed[0] != u'\0')
            CopyText(title, kParamTitleLength, Terminated(computed, kParamTitleLength));
        else
            CopyText(title, kParamTitleLength, vt::params::Title(*record, language));
    } else if (kind == kNode) {
        const vt::params::NodeHandlers* h = source.node(*module, *record);
        const char16_t* computed = h && h->getTitle ? h->getTitle(instance, subIndex, kTitleLength, buffer) : nullptr;
        if (computed && computed[0] != u'\0')
            CopyText(title, kTitleLength, Terminated(computed, kTitleLength));
        else
            CopyText(title, kTitleLength, vt::params::Title(*record, language));
    } else {
        CopyText(title, kTitleLength, u"ERROR");
    }
}

void CMenuItem::ComputeTitleWidth() {
    if (!record) {
        titleWidth = 0;
        return;
    }
    const GuiFontPage* font = GetFont();
    if (kind == kNode) {
        // For a node this is not the width of the title but the step from the line's left edge to
        // the title, past one arrow. With an arrow 10 pixels wide it is 18; Draw uses three steps,
        // 54, for the triple arrow.
        titleWidth = static_cast<std::int16_t>(TextWidth(u"►", font) + 8);
        return;
    }
    const int width = TextWidth(title, font);
    // Short titles are padded to the common column so that the colons line up; longer ones push
    // the value right. With column 120, a title of 90 gives 120 and one of 140 gives 140. Column 0
    // means the title's own width.
    titleWidth = static_cast<std::int16_t>(width <= valueColumn && valueColumn > 0 ? valueColumn : width);
}

void CMenuItem::UpdateValueText() {
    changed = 0;
    if (!record || LineKindOf(*record) != 0) {
        value[0] = u'\0';
        return;
    }
    // A formula needs the long buffer. It is never shrunk again, and a pointer taken earlier from
    // GetValueText is invalid after the swap.
    if (record->type == vt::params::kFormula && valueCapacity < kLongValueLength) {
        delete[] value;
        valueCapacity = kLongValueLength;
        value = new char16_t[valueCapacity + 1]();
    }
    std::fill_n(value, valueCapacity + 1, u'\0');
    if (!menuFkts) return;
    // The span includes the terminator's element, 31 or 201 in all; the call also sets the changed
    // flag that picks the value colour.
    menuFkts->FormatValueAndChanged(record, instance, 0, std::span<char16_t>(value, valueCapacity + 1u), &changed);
    // The number of asterisks comes from the record's mask, not from the value, so the length of a
    // hidden value does not show. The unit is added afterwards and stays readable.
    if (visibility == 3 || visibility == 4) {
        const std::size_t n = std::min<std::size_t>(record->Mask().size(), valueCapacity);
        std::fill_n(value, n, u'*');
        value[n] = u'\0';
    }
    char16_t unit[kTitleLength + 1] = {};
    if (GetUnitText(unit, sizeof unit / sizeof unit[0])) {
        std::size_t n = Terminated(value, valueCapacity).size();
        // The unit is cut where the buffer ends. With capacity 30 and a value of 28 characters,
        // the space goes to index 28, the unit's first character to 29, and the terminator to 30.
        if (n < valueCapacity) value[n++] = u' ';
        for (std::size_t i = 0; unit[i] != u'\0' && n < valueCapacity; ++i) value[n++] = unit[i];
        value[n] = u'\0';
    }
}

bool CMenuItem::GetUnitText(char16_t* buffer, std::size_t capacity) {
    buffer[0] = u'\0';
    const vt::params::ModuleDesc* module = Module();
    if (!record || !module) return false;
    // Source 1 is a fixed text of the record itself; source 2 names another parameter of the
    // module, whose current value is the unit. Anything else means no unit.
    if (record->unitSource == 1) {
        if (!record->unitText) return false;
        const vt::params::Language language = format ? vt::params::DisplayLanguage(format->language) : 2;
        CopyText(buffer, std::min<std::size_t>(capacity - 1, kTitleLength), vt::params::UnitText(*record, language));
        return true;
    }
    // unitParam is an index into the module's records, so it is checked at both ends before At is
    // called.
    if (record->unitSource == 2 && record->unitParam >= 0 &&
        static_cast<std::size_t>(record->unitParam) < module->records.size())
        return FormatUnitParameter(module->At(record->unitParam), buffer, capacity);
    return false;
}

std::uint16_t CMenuItem::GetUnitInstance(const Record& unit) {
    const vt::params::ModuleDesc* module = Module();
    if (!record || !module || record->parent < 0 || !menuFkts) return 0;
    const Record& parent = module->At(record->parent);
    // A parent with no instance count is treated as having one, which also keeps the division
    // below from dividing by zero.
    const std::uint32_t count = parent.nodeInstances == 0 ? 1 : parent.nodeInstances;
    const std::uint32_t quotient = instance / count;
    const std::int32_t unitCount = menuFkts->GetInstanceCount(&unit);
    // Maps the line's instance to the unit of its parent group. With 4 node instances, instance 9
    // gives 9 / 4 = 2, which is used if the unit has at least 3 instances; otherwise instance 0
    // is. A negative count is first raised to 0, as the unsigned cast would make it huge.
    return quotient < static_cast<std::uint32_t>(std::max<std::int32_t>(unitCount, 0))
               ? static_cast<std::uint16_t>(quotient)
               : 0;
}

bool CMenuItem::FormatUnitParameter(const Record& unit, char16_t* buffer, std::size_t capacity) {
    buffer[0] = u'\0';
    // Only list and text parameters can serve as a unit; for other types the value is shown
    // without one.
    if ((unit.type != vt::params::kListValue && unit.type != vt::params::kText) || !menuFkts || !record) return false;
    const std::span<char16_t> out(buffer, capacity);
    // Loaded once, so that the test and the comparison below see the same value even if it is
    // changed meanwhile.
    const std::uint16_t override = unitOverride.load();
    const std::int16_t unitCount = menuFkts->GetInstanceCount(&unit);
    if (override != 0xFFFF) {
        if (unitCount == static_cast<std::int16_t>(override)) menuFkts->FormatValue(&unit, instance, 0, out);
    } else if (menuFkts->GetInstanceCount(record) == unitCount) {
        menuFkts->FormatValue(&unit, instance, 0, out);
    } else {
        menuFkts->FormatValue(&unit, GetUnitInstance(unit), 0, out);
    }
    return true;
}

void CMenuItem::UpdateValue() {
    if (kind == kParameter && record && LineKindOf(*record) >= 0 && LineKindOf(*record) <= 1) {
        const vt::params::ModuleDesc* module = Module();
        const MenuHandlerSource& source = handlers ? *handlers : kRegistered;
        const vt::params::ParamHandlers* h = module ? source.param(*module, *record) : nullptr;
        char16_t buffer[kParamTitleLength + 1] = {};
        // Called for its effect on the value, so it must run before UpdateValueText reads it. The
        // returned text is dropped, and the title stays as the last Refresh built it.
        if (h && h->computeValue) h->computeValue(instance, kParamTitleLength, buffer);
        UpdateValueText();
    } else {
        value[0] = u'\0';
    }
    if (Screen()) {
        InvalidateClient();
        Draw();
    }
}

void CMenuItem::SetSelected(bool flag, bool redraw) {
    // Changes the style bit alone; with redraw false the new look appears at the next Draw.
    SetStyle(flag ? static_cast<std::uint16_t>(Style() | kSelected) : static_cast<std::uint16_t>(Style() & ~kSelected));
    if (redraw && Screen()) {
        InvalidateClient();
        Draw();
    }
}

// Indexes 0 to 3 are the line's own colours, 4 to 6 the normal, selected and changed value
// colours, so 6 sets valueColours[2]. Higher indexes are ignored, and nothing is redrawn.
void CMenuItem::SetColor(std::uint8_t index, std::uint8_t colour) {
    if (index <= 3)
        Colors[index] = colour;
    else if (index <= 6)
        valueColours[index - 4] = colour;
}

int32_t CMenuItem::Message(GuiMessage* msg) {
    if (msg->Type == GuiMsg::GainFocus) {
        const int32_t result = CGuiTextThing::Message(msg);
        if (active && !(Style() & kTransparent)) SetSelected(true, true);
        return result;
    }
    if (msg->Type == GuiMsg::LoseFocus) {
        const int32_t result = CGuiTextThing::Message(msg);
        // Unlike on gaining focus, active is not tested, so a line made inactive while selected
        // still loses its highlight.
        if (!(Style() & kTransparent)) SetSelected(false, true);
        return result;
    }
    return CGuiTextThing::Message(msg);
}

int CMenuItem::TextTop() const {
    const GuiFontPage* font = GetFont();
    const int height = font ? font->Height : 0;
    // Centres the text: a 16-pixel font in a 24-pixel client area starts 4 pixels below its top.
    return Client.Top + (Client.Height() - height) / 2;
}

// Opens the drawing with BeginDraw; the caller must close it with EndDraw, as Draw does.
std::uint8_t CMenuItem::BeginLine() {
    const std::uint16_t style = Style();
    const bool selected = (style & kSelected) != 0;
    std::uint8_t fill = selected ? Colors[1] : Colors[0];
    // A transparent line takes its parent's background, even when it is selected.
    if ((style & kTransparent) && Parent()) fill = Parent()->Colors[0];
    BeginDraw();
    if (!((style & kTransparent) && (style & GuiFrame::Mask) == GuiFrame::Flat)) DrawFrame(fill);
    // Inactive wins over selected for the text colour.
    if (!active) return kInactiveColour;
    return selected ? Colors[3] : Colors[2];
}

void CMenuItem::DrawSeparator(bool dashed) {
    // The two rows lie around the middle: with a height of 20 they are 9 and 10 below the top.
    const int y = Client.Top + Client.Height() / 2 - 1;
    const int left = Client.Left + 3, right = Client.Right - 3;
    const GuiColorSet grey(kInactiveColour, kInactiveColour, 0);
    if (!dashed) {
        Line(left, y, right, y, grey, 1);
        Line(left, y + 1, right, y + 1, grey, 1);
        return;
    }
    for (int x = left; x <= right; x += 9) {
        // The last dash is cut at the right end. From 3 to 23 the dashes run 3 to 7, 12 to 16 and
        // 21 to 23.
        const int end = std::min(x + 4, right);
        Line(x, y, end, y, grey, 1);
        Line(x, y + 1, end, y + 1, grey, 1);
    }
}

void CMenuItem::Draw() {
    const std::uint8_t ink = BeginLine();
    const GuiArea saved = Clip;
    // Keeps long titles and values inside the line; the saved clip is put back before EndDraw.
    Clip.Intersect(Client);
    const GuiFontPage* font = GetFont();
    const std::uint8_t back = font && (font->Type & 2) ? Colors[0] : 0;
    const int left = Client.Left;
    const int x = left + 3, y = TextTop();
    if (record) {
        if (kind == kParameter) {
            const int lineKind = LineKindOf(*record);
            if (lineKind == 0) {
                DrawText(GuiPos(x, y), title, GuiColorSet(ink, back, 0), font);
                DrawText(GuiPos(left + titleWidth + 3, y), u":", GuiColorSet(ink, back, 0), font);
                const bool selected = (Style() & kSelected) != 0;
                // The first match decides: inactive, selected, changed, normal. A changed value
                // therefore shows its own colour only on an active line that is not selected.
                const std::uint8_t valueInk = !active    ? kInactiveColour
                                              : selected ? valueColours[1]
                                              : changed  ? valueColours[2]
                                                         : valueColours[0];
                DrawText(GuiPos(left + titleWidth + 12, y), value, GuiColorSet(valueInk, back, 0), font);
            } else if (lineKind == 1) {
                DrawText(GuiPos(x, y), title, GuiColorSet(ink, back, 0), font);
            } else if (lineKind == 3) {
                DrawSeparator(false);
            }
        } else if (kind == kNode) {
            // Without the marker option, or for other node kinds, the title starts at the left
            // margin and titleWidth is not used.
            if (!nodeMarker || (record->nodeKind != 1 && record->nodeKind != 2)) {
                DrawText(GuiPos(x, y), title, GuiColorSet(ink, back, 0), font);
            } else if (record->nodeKind == 1) {
                DrawText(GuiPos(x, y), u"►", GuiColorSet(ink, back, 0), font);
                DrawText(GuiPos(left + titleWidth, y), title, GuiColorSet(ink, back, 0), font);
            } else {
                DrawText(GuiPos(x, y), u"►►►", GuiColorSet(ink, back, 0), font);
                DrawText(GuiPos(left + 3 * titleWidth, y), title, GuiColorSet(ink, back, 0), font);
            }
        }
    }
    Clip = saved;
    EndDraw();
}
