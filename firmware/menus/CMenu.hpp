// CMenu: the reactive menu engine on which every menu of the device stands.
// It shows one module of the parameter model as pages of menu lines, walks
// into and out of nodes with the navigator, Enter, Escape and the soft keys,
// hides and guards entries by access level and access code, hands a
// parameter to the editor of its type and takes the value back, shows help
// and questions, and gives the screen back when it leaves.
//
// Threads and locks: the state machine runs on the menu's framework thread
// and the toolkit's message handler on the toolkit's thread; both hold the
// GUI lock for their whole run. Whatever reads or writes the module's
// records also holds the setup lock, always taken after the GUI lock; a
// page build holds it only while it fills the lines, not over its pause.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iterator>

#include "firmware/menus/IEditorOwner.hpp"
#include "firmware/menus/IMenuEditor.hpp"
#include "firmware/menus/TMenuLayout.hpp"
#include "firmware/screens/CBasicWindow.hpp"
#include "firmware/screens/IHelpMenu.hpp"
#include "framework/rtreactive.hpp"

class CHelp;
class CMenuFkts;
class IFormelParser;
class CMenuItem;
class CMenuMsg;
class CVertList;
class RtThread;

class CMenu : public RtReactive, public CBasicWindow, public IHelpMenu, public IEditorOwner {
public:
    enum class State : std::int32_t {
        NotStarted = 0,
        Closed = 1,
        EntryQuestion = 2,
        ExitMessage = 3,
        LeaveLevelMessage = 4,
        EditCheck = 5,
        EditMessage = 6,
        Editing = 7,
        Leaving = 8,
        Idle = 9,
        Help = 10,
        CodeRequest = 11,
        EditCode = 12,
        Starting = 13,
        ExitCheck = 14,
        EditStart = 15,
        StartCode = 16,
        LeaveQuestion = 17,
    };
    static constexpr int kItemCount = 104;
    static constexpr int kEndLine = 101, kBackLine = 102;
    static constexpr int kMaxDepth = 5;
    static constexpr std::uint16_t kRefreshTimeoutId = 1;
    static constexpr int kPathTitleLength = 40;
    static constexpr int kTitlePathLength = 100;
    static constexpr std::uint32_t kPauseMs = 50;
    // Soft-key functions the menu acts on.
    static constexpr std::int32_t kKeyCancel = 1004, kKeyEsc = 1005, kKeyBack = 1012, kKeyHelp = 1013,
                                  kKeyYesAll = 1026, kKeyCode = 1030;

    CMenu(const TMenuLayout* layout, const char* name, std::uint8_t tagFlag, RtThread* thread);
    ~CMenu() override;

    bool StartBehaviour() override;
    int DispatchEvent(std::int16_t eventId) override;
    void EnterDefaultState() override;

    // --- hooks of the derived menus -------------------------------------------
    virtual void OnClose() {}
    virtual std::int32_t GetEditMode() { return 0; }
    void Draw() override;
    int32_t Message(GuiMessage* msg) override;
    virtual void OnAccept() {}
    virtual void OnStart() {}
    virtual bool CanEditCurrentItem();
    virtual std::int32_t GetExitMessage() { return 0; }
    virtual bool CheckItemAccess();
    virtual bool NeedsAccessCode();
    virtual void OnRefreshTimeout();
    void OnSoftKey(std::uint16_t key) override;
    virtual void EnterStartPage();
    virtual void OnWheel(std::int32_t steps);
    virtual void UpdateCodeSoftKey();
    virtual void UpdateSoftKeys();
    virtual bool StartCodeEntry();
    void RefreshSoftKeys() override { UpdateSoftKeys(); }
    void OnUp() override;
    void OnDown() override;

    // --- pages ----------------------------------------------------------------
    void ResetToRoot(bool reinitialise);
    void BuildPage();
    std::int16_t IsItemVisible(std::uint32_t kind, const vt::params::Record* record, std::uint16_t instance,
                               std::uint16_t subIndex);
    bool CheckAccess(std::uint32_t requiredLevel, std::uint32_t accessMode) const;
    void AddSpecialLines(const vt::params::Record* owner);
    void ClearItems();
    bool EnterSubMenu();
    bool GoUp();
    bool PopPath();
    bool CheckLeaveNode();
    void NotifyNodeEntered(bool build);
    void RestoreSelection();
    void SkipInactiveLines(CMenuItem* start, int direction);
    void UpdateTitlePath(bool redraw);
    void UpdateStatusLine(bool redraw);
    void FitToContent();
    void SaveGeometry();
    void RestoreGeometry();
    void RefreshValues();
    void SetCodeLevelValid(std::int32_t level);
    bool HasHelp();

    // --- editing ----------------------------------------------------------------
    void OpenEditor();
    void OpenEditorFor(const vt::params::Record* record, std::uint16_t instance);
    bool TakeEditedValue();
    void CancelEdit();
    // The check a direct-access target gets, as the menu checks its lines:
    // hidden by level or mode on the way (false), or allowed, or a code is
    // needed: then the code entry opens and the target's editor follows the
    // right code (OpenEditorFor). True when an editor or the code entry opened.
    bool OpenEditorForTarget(const vt::params::Record* record, std::uint16_t instance);
    void ShowHelp();
    bool ShowEntryMessage();
    bool ShowLeaveQuestion();
    bool CheckExitMessage();
    void ReturnToVisualisation();
    void ExitMenu();
    void ExitToParent();
    // The close a screen put in front of the menu asks for (the graphic
    // manager, under the GUI lock, which the state machine holds too): what
    // evResetMenu does in the engine's states, at once. An open editor, code
    // entry, question or help goes without its events; the pages on the path
    // end their work (OnMenuClosed); the menu closes without accepting.
    // A start still queued is dropped; when it would have begun the visit
    // (the menu is closed), OnClose gives back what the owner showed for it.
    // Nothing else when it is closed. For the engine's own states only.
    void CloseAtOnce();
    // Every evMenuStart sent to the menu is numbered on its way into the
    // queue, so that the starts still queued can be told from later ones.
    bool GenerateEvent(RtEvent* event, const IRtEventGenerationParams& params) override;
    // The starts sent so far that the menu's thread has not taken yet are
    // dropped: they leave the menu as it is when they arrive (under the GUI
    // lock). True when one was still queued.
    bool DropQueuedStarts();
    // Takes the menu's window and what it shows over itself (its editors
    // with their boxes, the help, the message box) out of the toolkit's tree
    // without drawing: the toolkit ends, and its tree would delete what the
    // menu owns and deletes later.
    void DetachFromToolkit();

    // --- settings and callbacks -------------------------------------------------
    void SetColors(std::uint8_t background, std::uint8_t text, std::uint8_t selectedBackground,
                   std::uint8_t selectedText, std::uint8_t value, std::uint8_t selectedValue,
                   std::uint8_t changedValue);
    void SetAccessLevel(std::int32_t level);
    bool IsStarted() const { return started != 0; }
    void SetTitleTextId(std::int16_t id) { titleTextId = id; }
    // Handed to the formula editor when it is made; set by the owner.
    void SetFormulaParser(IFormelParser* parser);
    IFormelParser* GetFormulaParser() const { return formulaParser; }
    void SetMessageShown(std::uint8_t flag) { messageShown = flag; }
    void SetActiveEditor(IMenuEditor* editor) { activeEditor = editor; }
    // IHelpMenu
    void SetHelpVisible(bool shown) override { helpShown = shown ? 1 : 0; }
    GuiThing* GetWindowPart() override { return this; }
    RtReactive* GetReactivePart() override { return this; }
    void StoreHelp(CHelp* help) override { cHelp = help; }
    // IEditorOwner: the editors answer the menu's own queue and give the
    // focus back to its window.
    RtReactive* EditorEventTarget() override { return this; }
    GuiThing* EditorMenuWindow() override { return this; }
    void ClearActiveEditor(CEditor* editor) override;
    void ForgetEditor(CEditor* editor) override;
    bool OpenTargetEditor(const vt::params::Record* record, std::uint16_t instance) override {
        return OpenEditorForTarget(record, instance);
    }

    CMenuMsg* GetItsCMenuMsg() const { return cMenuMsg; }
    void LinkItsCMenuMsg(CMenuMsg* box) { cMenuMsg = box; }
    void ReplaceItsCMenuMsg(CMenuMsg* box);
    CHelp* GetItsCHelp() const { return cHelp; }
    CMenuFkts* GetItsCMenuFkts() const { return cMenuFkts; }
    CVertList* GetList() const { return cList; }
    IMenuEditor* GetEditor(MenuEditorKind kind) const { return editors[static_cast<int>(kind)]; }

    // --- what derived menus and tests read ---------------------------------------
    State GetState() const { return state; }
    CMenuItem* Item(int index) const { return index >= 0 && index < kItemCount ? cItem[index] : nullptr; }
    CMenuItem* SelectedItem() const;
    std::uint16_t LinesOnPage() const { return linesOnPage; }
    std::uint16_t GetDepth() const { return depth; }
    const vt::params::Record* CurrentNode() const { return currentNode; }
    IMenuEditor* ActiveEditor() const { return activeEditor; }
    bool IsLevelUnlocked(int level) const { return level >= 0 && level < 4 && unlocked[level] != 0; }
    bool IsChanged() const { return changed != 0; }
    bool IsMessageShown() const { return messageShown != 0; }
    bool IsHelpShown() const { return helpShown != 0; }
    std::int32_t EditMode() const { return editMode; }
    std::int32_t AccessLevel() const { return accessLevel; }
    bool HasAccessControl() const { return accessControl != 0; }
    std::uint32_t RefreshPeriod() const { return refreshPeriod; }
    std::int32_t IdleLimit() const { return idleLimit; }
    std::int32_t IdleTimeouts() const { return idleTimeouts; }
    const char16_t* TitlePath() const { return titlePath; }
    const char16_t* IdText() const { return idText; }
    std::uint16_t ValueColumn() const { return valueColumn; }
    std::int16_t LineHeight() const { return lineHeight; }
    std::uint16_t LinesPerPage() const { return linesPerPage; }
    std::int16_t EditedType() const { return editedType; }
    const vt::params::ModuleDesc& Module() const { return *module; }
    const vt::params::ModuleFormat* ModuleFormatBlock() const { return Format(); }
    const MenuEditorPlace& EditorPlace() const { return editorPlace; }

protected:
    // Sends an event to the menu's own queue.
    void Post(RtEvent* event);
    // On evMenuStart, under the GUI lock: false when that start was dropped.
    bool TakeStart();
    const vt::params::ParamHandlers* ParamHandlersOf(const vt::params::Record& record) const;
    const vt::params::NodeHandlers* NodeHandlersOf(const vt::params::Record& record) const;
    // Opens the code entry for an access mode; false when none exists.
    bool OpenCodeEntry(std::uint16_t titleId, std::uint32_t level);
    // The code an access mode still needs: 0 none, else the entry's level.
    std::uint32_t CodeNeededFor(std::uint32_t accessMode, std::uint16_t& titleId) const;
    vt::params::Language Language() const;
    // The message shown when the menu opens next (a GUI text id, -1 none);
    // the entry check of a derived menu sets it.
    void SetPendingEntryMessage(std::int16_t id) { pendingEntryMessageId = id; }
    void ClearCodeLevels() { std::fill(std::begin(unlocked), std::end(unlocked), 0); }
    void ApplyKey(int index, std::int32_t code, bool highlighted);

private:
    struct PathLevel {
        const vt::params::Record* entry = nullptr;  // the line to select on the level's page
        std::uint16_t entryInstance = 0;
        std::uint16_t instance = 0;  // of the node entered from this level
        std::uint16_t subIndex = 0;
        char16_t title[kPathTitleLength + 1] = {};
    };

    void Enter(State next);
    void RunCompletions();
    void CloseFromWaiting();
    // A close that leaves pages open behind it runs through here or through
    // ExitMenu / ExitToParent, which end those pages' work (EndOpenPages).
    void CloseNow();
    void EndOpenPages();
    bool DispatchIdle(std::int16_t eventId);
    bool DispatchEditing(std::int16_t eventId);
    IMenuEditor* EditorFor(MenuEditorKind kind);
    bool IsRootItem(const vt::params::Record& record) const;
    const vt::params::Record* RecordOf(const void* address) const;
    void AddLine(const vt::params::Record* owner, const vt::params::Record& record, std::uint16_t instance,
                 std::uint16_t subIndex);
    void PrepareLine(CMenuItem* line, bool changedColour);
    void SelectLine(CMenuItem* line);
    CBasicWindow* KeyWindow() const;

    const vt::params::ModuleDesc* module = nullptr;
    MenuHandlerSource handlerSource{};
    IMenuEditorFactory* editorFactory = nullptr;
    void (*pause)(std::uint32_t) = nullptr;
    CBasicWindow* const* softKeyWindow = nullptr;
    CBasicWindow* ownWindow = nullptr;

    std::uint8_t started = 0, changed = 0, helpShown = 0, messageShown = 0, focusPassedOn = 0;
    std::uint8_t dateTimeOnPage = 0, advanceAfterEdit = 1, advancePending = 0;
    std::uint8_t accessControl = 0, idInHeader = 0, tagFlag = 0, endLine = 0, fitToContent = 0;
    std::uint8_t unlocked[4] = {0, 0, 0, 0};
    std::uint8_t lastLanguage = 0;
    std::uint8_t colours[7] = {15, 4, 0, 15, 0, 15, 12};
    std::int16_t editedType = -1;
    std::uint16_t linesOnPage = 0;
    std::int32_t accessLevel = 2;
    std::uint16_t headerWidth = 0;
    std::int16_t titleTextId = 0, leaveQuestionId = -1, pendingEntryMessageId = -1, entryMessageId = -1;
    std::int16_t lineHeight = 27;
    std::uint16_t depth = 0, choiceLineCount = 0, pageLineCount = 0, lineCount = 0, linesPerPage = 0;
    std::int32_t editMode = 0;
    std::int32_t idleTimeouts = 0, idleLimit = 0xFFFF;
    std::uint32_t refreshPeriod = 10000;
    std::uint16_t titleLength = 0, titleWidth = 0, valueColumn = 0;
    const vt::params::Record* currentNode = nullptr;
    const vt::params::Record* startNode = nullptr;
    // A direct-access target that waits for its code.
    const vt::params::Record* pendingTarget = nullptr;
    std::uint16_t pendingTargetInstance = 0;
    PathLevel path[kMaxDepth + 1];
    char16_t idText[15] = {};
    char16_t titlePath[kTitlePathLength + 1] = {};
    std::int32_t savedKeyCodes[4] = {0, 0, 0, 0};
    std::uint8_t savedKeyHighlight[4] = {0, 0, 0, 0};
    GuiArea savedWindow{}, savedList{};
    MenuEditorPlace editorPlace{};

    CMenuItem* cItem[kItemCount] = {};
    IMenuEditor* editors[static_cast<int>(MenuEditorKind::Count)] = {};
    IMenuEditor* activeEditor = nullptr;
    IFormelParser* formulaParser = nullptr;
    CHelp* cHelp = nullptr;
    CVertList* cList = nullptr;
    CMenuFkts* cMenuFkts = nullptr;
    CMenuMsg* cMenuMsg = nullptr;
    State state = State::NotStarted;
    std::uint8_t overflowNoted = 0;
    // The number of the last start sent (any thread); of the last taken and
    // the last dropped (under the GUI lock).
    std::atomic<std::uint32_t> startsSent{0};
    std::uint32_t startsTaken = 0, startsDropped = 0;
};
