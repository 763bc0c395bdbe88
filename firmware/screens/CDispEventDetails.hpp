// CDispEventDetails: the dialog that shows one entry of the event screen in
// full: date and time, the text over up to two lines, the user who caused it
// and, for entries whose detail block carries them, the start time,
// duration, highest value and quantity. It is laid out anew for every entry
// with only the rows that entry fills, and hands the focus back to the event
// screen when it closes.
//
// Runs on the thread that dispatches the toolkit's messages.
#pragma once

#include <cstdint>

#include "firmware/screens/CStdDialog.hpp"
#include "firmware/screens/TVarDispEvents.hpp"

class CButton;
class CDispEvents;

class CDispEventDetails : public CStdDialog {
public:
    static constexpr int kRows = 9;
    static constexpr int kDurationUnits = 25, kStartTimeUnits = 25, kValueUnits = 50, kTextUnits = 41;
    static constexpr int kTitleUnits = 31;

    CDispEventDetails(int16_t x, int16_t y, int16_t width, const vt::params::ModuleFormat* format, const char* name,
                      uint8_t ownerFlag);
    ~CDispEventDetails() override;

    // Shows the entry; the pointers must stay valid while the dialog is open
    // (the event screen's row owns them).
    void Show(const TEventEntry* record, const TEventAttachment* detail, const char16_t* timeText, bool showUser,
              bool showDetail);
    void Close();

    int32_t Message(GuiMessage* msg) override;
    void OnEscape() override { Close(); }
    void OnEnter(uint8_t) override { Close(); }
    void OnSoftKey(uint16_t key) override;
    // On focus gain: the event screen's soft keys show "Esc" and three empty
    // grey keys.
    void DimScreenSoftKeys() override;
    void RestoreStatusText() override;

    void LinkItsCDispEvents(CDispEvents* screen);
    void StoreItsCDispEvents(CDispEvents* screen) { itsCDispEvents = screen; }
    CDispEvents* GetItsCDispEvents() const { return itsCDispEvents; }
    void CleanUpRelations();

    int16_t DialogHeight(int rows) const;
    // Splits a text for the two text rows within width pixels of the
    // standard font.
    static void WrapText(const char16_t* text, int width, char16_t (&line1)[kTextUnits], char16_t (&line2)[kTextUnits]);
    static bool IsBreakChar(char16_t c);
    static void FormatDuration(uint32_t seconds, char16_t (&out)[kDurationUnits]);
    // The value with the decimals (at most 10) and the decimal sign; a value
    // that does not fit takes the exponent form.
    static void FormatValue(double value, int decimals, char decimalSign, char16_t (&out)[kValueUnits]);

    // What tests read.
    bool IsOpen() const;
    int RowCount() const { return rowCount; }
    GuiPrompt* Label(int i) const { return i >= 0 && i < kRows ? cLabels[i] : nullptr; }
    GuiPrompt* Value(int i) const { return i >= 0 && i < kRows ? cData[i] : nullptr; }
    CButton* OkButton() const { return cOK; }
    const char16_t* TitleText() const { return titleText; }

private:
    void Layout();
    void ShowRow(int index, uint16_t label, const char16_t* value, GuiArea& rowArea);

    GuiArea savedArea;
    uint8_t showDetail = 0;
    uint8_t showUser = 0;
    int rowCount = 0;
    GuiPrompt* cData[kRows] = {};
    GuiPrompt* cLabels[kRows] = {};
    CButton* cOK = nullptr;
    const TEventEntry* record = nullptr;
    const TEventAttachment* detail = nullptr;
    char16_t quantityText[kValueUnits] = {};
    const char16_t* timeText = nullptr;
    char16_t durationText[kDurationUnits] = {};
    char16_t highestText[kValueUnits] = {};
    char16_t startTimeText[kStartTimeUnits] = {};
    char16_t textLine1[kTextUnits] = {}, textLine2[kTextUnits] = {};
    char16_t titleText[kTitleUnits] = {};
    char16_t userIdText[9] = {};
    char16_t userNameText[21] = {};
    CDispEvents* itsCDispEvents = nullptr;
};
