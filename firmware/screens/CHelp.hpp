// CHelp: the help window of the menus. A message box with the information
// icon, the title "Help: " and the selected line's text, the help of the
// menu node or parameter and, for a selection parameter, the help of every
// entry that may be chosen now. It closes with OK and by itself after about
// nine minutes without a key, and tells its menu which way it closed.
#pragma once

#include <cstdint>

#include "firmware/screens/CMessageDlg.hpp"

class IHelpMenu;
class RtEvent;
namespace vt::params {
struct ListDesc;
struct ModuleDesc;
struct ParamHandlers;
struct Record;
}  // namespace vt::params

class CHelp : public CMessageDlg {
public:
    static constexpr int kHelpLength = 1500;
    static constexpr int kTitleLength = 72;
    static constexpr uint16_t kTimerId = 5;
    static constexpr int32_t kTimerTicks = 92;  // 10 x 10.0 x 0.925 ticks of 100 ms
    static constexpr uint32_t kIdleLimit = 60;

    // The menus pass large 760 x 420 and small 400 x 300, and their name
    // followed by "->cHelp".
    CHelp(int16_t largeWidth, int16_t largeHeight, int16_t smallWidth, int16_t smallHeight,
          const vt::params::ModuleFormat* language, CBasicWindow* const* softKeyWindow, const char* name,
          uint8_t tagFlag);
    ~CHelp() override;

    int32_t Message(GuiMessage* msg) override;
    void OnOk() override;
    void OnWheel(int32_t step) override;

    // record is a parameter of module when isParameter is set, else a node;
    // handlers are the parameter's merged handlers (null for none).
    void ShowHelp(bool isParameter, const vt::params::ModuleDesc& module, const vt::params::Record& record,
                  const vt::params::ParamHandlers* handlers, const char16_t* itemText, uint8_t language);
    // The help of a parameter: its own text and, for a selection whose list
    // has entry help, that of each entry the handlers allow, at most 1500
    // characters in all. handlers may be null.
    static void BuildParamHelp(const vt::params::Record& record, const vt::params::ListDesc* list,
                               const vt::params::ParamHandlers* handlers, uint8_t language,
                               char16_t (&out)[kHelpLength + 1]);

    IHelpMenu* GetMenu() const { return menu; }
    void StoreMenu(IHelpMenu* value) { menu = value; }
    void ReplaceMenu(IHelpMenu* value);
    void SetMenu(IHelpMenu* value);
    void CleanUpRelations();

    const char16_t* HelpText() const { return helpText; }
    const char16_t* TitleText() const { return title; }
    uint32_t IdlePeriods() const { return idlePeriods; }

private:
    void Closed(RtEvent* event);

    uint32_t idlePeriods = 0;
    char16_t helpText[kHelpLength + 1] = {};
    char16_t title[kTitleLength + 1] = {};
    IHelpMenu* menu = nullptr;
};
