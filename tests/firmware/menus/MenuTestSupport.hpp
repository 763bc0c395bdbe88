// What the menu engine's tests share: a small module built by the test with
// nested multi-instance nodes, parameters, text and separator lines and its
// own handler table, recording editors made by a recording factory, and a
// fixture on the device screens' test toolkit with the framework's queue
// pumped by hand.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "firmware/core/Events.hpp"
#include "firmware/menus/CMenu.hpp"
#include "firmware/menus/CMenuItem.hpp"
#include "firmware/menus/IMenuEditor.hpp"
#include "firmware/menus/TMenuLayout.hpp"
#include "firmware/screens/ScreenTestSupport.hpp"
#include "support/RecordingReceiver.hpp"

// A module of records with parents, children, roots, titles and handlers.
class MenuModule {
public:
    using Record = vt::params::Record;

    // The returned index serves as the parent of later records; -1 puts the node on the top page.
    std::int16_t AddNode(const char* name, std::uint32_t count, std::int16_t parent = -1) {
        Record r = Blank(name, parent);
        r.kind = vt::params::RecordKind::Node;
        r.nodeInstances = count;
        r.nodeKind = 1;
        return Push(r);
    }
    // A parent must have been added before its children, because the instance count is worked out
    // here from the nodes above.
    std::int16_t AddParam(const char* name, std::uint8_t type, std::uint32_t width, std::int16_t parent = -1,
                          const char* mask = "", vt::params::RecordKind kind = vt::params::RecordKind::Parameter) {
        Record r = Blank(name, parent);
        r.kind = kind;
        r.type = type;
        r.width = width;
        // Blank zeroed the record and the last byte is never written, so a mask that is too long
        // is cut and still ends in a zero.
        std::strncpy(r.mask, mask, sizeof(r.mask) - 1);
        r.instances = 1;
        // Multiplies the instance counts of all nodes above. A parameter in a node of 2 inside a
        // node of 3 gets 6 instances; a count of 0 is taken as 1.
        for (std::int16_t p = parent; p >= 0; p = records[static_cast<std::size_t>(p)].parent)
            r.instances *= std::max<std::uint32_t>(records[static_cast<std::size_t>(p)].nodeInstances, 1);
        if (kind == vt::params::RecordKind::Parameter) {
            // Parameters lie one after another in the storage. A width of 2 with 6 instances takes
            // 12 value bytes and 6 changed bytes. Nodes and separators take none.
            r.offset = valueBytes;
            r.changedOffset = changedBytes;
            valueBytes += r.width * r.instances;
            changedBytes += r.instances;
        }
        return Push(r);
    }
    // References and pointers from these two last only until the next Add call, which may move the
    // record table.
    Record& At(std::int16_t index) { return records[static_cast<std::size_t>(index)]; }
    const Record* Ptr(std::int16_t index) const { return &records[static_cast<std::size_t>(index)]; }

    // Builds the index tables from the parent links, then the descriptor and zeroed storage on top
    // of them. Call it once all records and lists are in, because the descriptor views these
    // vectors and does not follow later growth. The module keeps ownership of the returned record.
    vt::params::ValueRecord& Finish() {
        children.clear();
        roots.clear();
        for (std::size_t i = 0; i < records.size(); ++i)
            if (records[i].parent < 0) roots.push_back(static_cast<std::uint16_t>(i));
        for (std::size_t n = 0; n < records.size(); ++n) {
            // The children of one record lie side by side, starting where the table ends now. For
            // ONE, THREE, A under ONE and B under THREE the table is 2, 3; ONE starts at 0 and
            // THREE at 1, with one child each.
            records[n].firstChild = static_cast<std::uint16_t>(children.size());
            std::uint16_t count = 0;
            for (std::size_t i = 0; i < records.size(); ++i)
                if (records[i].parent == static_cast<std::int16_t>(n)) {
                    children.push_back(static_cast<std::uint16_t>(i));
                    ++count;
                }
            records[n].childCount = count;
        }
        byName.clear();
        for (std::size_t i = 0; i < records.size(); ++i)
            if (records[i].kind == vt::params::RecordKind::Parameter) byName.push_back(static_cast<std::uint16_t>(i));
        // Holds parameters only, in strcmp order of their names.
        std::sort(byName.begin(), byName.end(),
                  [&](auto a, auto b) { return std::strcmp(records[a].name, records[b].name) < 0; });
        module.name = "T";
        module.compareLength = 8;
        module.records = records;
        module.byName = byName;
        module.roots = roots;
        module.children = children;
        module.lists = lists;
        module.recordSize = valueBytes;
        module.changedSize = changedBytes;
        // The spare bytes keep both buffers from being empty even in a module without parameters.
        // They get their size before the value record is made over them.
        values.assign(valueBytes + 8, std::byte{0});
        changed.assign(changedBytes + 1, 0);
        record = std::make_unique<vt::params::ValueRecord>(module, values, changed);
        return *record;
    }
    const vt::params::ModuleDesc& Module() const { return module; }

    // Selection lists of the module, by the records' list index.
    std::vector<const vt::params::ListDesc*> lists;
    // Both maps are keyed by record address, so fill them only after the last record has been
    // added.
    std::map<const Record*, vt::params::ParamHandlers> paramHandlers;
    std::map<const Record*, vt::params::NodeHandlers> nodeHandlers;
    std::vector<std::byte> values;
    std::vector<std::uint8_t> changed;

    // The handler source of the module that is current (one per test).
    static inline MenuModule* current = nullptr;
    static MenuHandlerSource Source() {
        MenuHandlerSource source;
        // The module argument is ignored: the lookup goes through current. A record without an
        // entry gives null, meaning it has no handlers.
        source.param = [](const vt::params::ModuleDesc&, const Record& r) -> const vt::params::ParamHandlers* {
            auto it = current->paramHandlers.find(&r);
            return it == current->paramHandlers.end() ? nullptr : &it->second;
        };
        source.node = [](const vt::params::ModuleDesc&, const Record& r) -> const vt::params::NodeHandlers* {
            auto it = current->nodeHandlers.find(&r);
            return it == current->nodeHandlers.end() ? nullptr : &it->second;
        };
        return source;
    }

private:
    // Starts from a zeroed record and sets the links to -1, because 0 would be a valid index of a
    // record or list.
    Record Blank(const char* name, std::int16_t parent) {
        Record r{};
        std::strncpy(r.name, name, sizeof(r.name) - 1);
        // The id is 100 plus the position, so the first record gets 100 and the third 102, and no
        // two are alike.
        std::snprintf(r.id, sizeof r.id, "%u", 100u + static_cast<unsigned>(records.size()));
        r.parent = parent;
        r.decimalsParam = -1;
        r.list = -1;
        r.unitParam = -1;
        // Widens the name character by character, which suits plain ASCII names. All languages
        // share this one title.
        titles.emplace_back(name, name + std::strlen(name));
        for (auto& t : r.title.text) t = titles.back().c_str();
        return r;
    }
    std::int16_t Push(const Record& r) {
        records.push_back(r);
        return static_cast<std::int16_t>(records.size() - 1);
    }

    // A deque, because the records keep pointers into these strings: adding at its end leaves the
    // earlier strings where they are, while a growing vector would move them.
    std::deque<std::u16string> titles;
    std::vector<Record> records;
    std::vector<std::uint16_t> byName, roots, children;
    std::uint32_t valueBytes = 0, changedBytes = 0;
    vt::params::ModuleDesc module{};
    std::unique_ptr<vt::params::ValueRecord> record;
};

// An editor that records what the menu asks of it.
class RecordingEditor : public IMenuEditor {
public:
    RecordingEditor(MenuEditorKind k, CMenu& m, std::vector<std::string>& l) : kind(k), menu(m), log(l) {}
    void Open(const vt::params::Record* r, std::uint16_t i, const char16_t* t, bool) override {
        record = r;
        instance = i;
        title = t;
        shown = true;
        // Gives entries such as "open numeric VALUE:0", with a question mark in place of a missing
        // record.
        log.push_back(std::string("open ") + Name() + " " + (r ? r->name : "?") + ":" + std::to_string(i));
    }
    void OpenCode(const char16_t* t, std::uint32_t l, std::uint16_t, std::uint16_t, bool) override {
        title = t;
        level = l;
        shown = true;
        log.push_back("code " + std::to_string(l));
    }
    void CloseQuietly() override {
        // Closing an editor that is not shown leaves no trace, so each "quiet" entry stands for a
        // real close.
        if (!shown) return;
        shown = false;
        log.push_back(std::string("quiet ") + Name());
    }
    void DetachFromToolkit() override { log.push_back(std::string("detach ") + Name()); }
    GuiThing* WindowPart() override { return nullptr; }
    const char* Name() const {
        // Indexed by the editor kind, so the order must match the enumeration.
        static const char* const kNames[] = {"numeric", "choice",  "text",   "datetime",
                                             "ip",      "formula", "direct", "code"};
        return kNames[static_cast<int>(kind)];
    }
    // What the real editors do on OK and Cancel: close themselves, then report.
    void Report(RtEvent* event) {
        // The editor is hidden and no longer active before the event is queued, so the menu
        // handles the report with the editor already closed. The event is only queued here; the
        // test has to pump the menu afterwards.
        shown = false;
        if (menu.ActiveEditor() == this) menu.SetActiveEditor(nullptr);
        ASSERT_TRUE(menu.GenerateEvent(event, RtOSEventGenerationParams()));
    }

    MenuEditorKind kind;
    CMenu& menu;
    std::vector<std::string>& log;
    const vt::params::Record* record = nullptr;
    std::uint16_t instance = 0;
    std::u16string title;
    std::uint32_t level = 0;
    bool shown = false;
};

class RecordingEditorFactory : public IMenuEditorFactory {
public:
    IMenuEditor* Make(MenuEditorKind kind, CMenu& menu, const MenuEditorPlace&) override {
        made.push_back(kind);
        auto* editor = new RecordingEditor(kind, menu, log);
        // One slot for each kind: a second editor of the same kind replaces the first here, while
        // made lists every request. The factory never deletes an editor.
        editors[static_cast<int>(kind)] = editor;
        return editor;
    }
    // Null until the menu has asked for an editor of this kind.
    RecordingEditor* Of(MenuEditorKind kind) const { return editors[static_cast<int>(kind)]; }
    std::vector<MenuEditorKind> made;
    std::vector<std::string> log;
    RecordingEditor* editors[static_cast<int>(MenuEditorKind::Count)] = {};
};

// Lets page builds go on at once instead of waiting.
inline void NoPause(std::uint32_t) {}

// Drives one menu by hand. A test fills desc, with at least its values and handlers, then calls
// Make and Start, and then sends keys or wheel steps. These helpers pump the queue themselves,
// whereas an editor's Report leaves that to the test.
class MenuTest : public ScreenTest {
public:
    RecordingEditorFactory factory;
    RecordingReceiver owner;
    TMenuLayout desc;
    std::unique_ptr<CMenu> menu;

    MenuTest() {
        desc.values = nullptr;
        desc.lineCount = 100;
        desc.choiceLineCount = 20;
        desc.titleTextId = 3;
        desc.windowLayout.format = &format;
        desc.editors = &factory;
        desc.pause = &NoPause;
    }
    ~MenuTest() override {
        if (menu) {
            // The GUI manager must let go of the window before it is destroyed.
            tk.pm->Remove(menu.get(), false);
            menu.reset();
        }
        // Keeps a later test from reaching this test's module through the static pointer.
        MenuModule::current = nullptr;
    }

    // A menu of the class from the descriptor, started and on the screen.
    template <class Menu = CMenu>
    Menu& Make() {
        SetShutdownPending();  // a destroyed menu cleared it
        auto* made = new Menu(&desc, "cMenu", 0, nullptr);
        menu.reset(made);
        menu->SetOwner(&owner);
        menu->StartBehaviour();
        // Lets the menu handle its start-up events before it is put on the screen.
        Pump(menu.get());
        tk.pm->Add(menu.get(), true);
        // The fixture owns the menu; the reference only gives the caller the derived type.
        return *made;
    }
    // Without a node the menu starts on its top page, otherwise on the page of that node.
    void Start(const vt::params::Record* node = nullptr) { Send(menu.get(), new evMenuStart(node)); }
    void Key(std::uint16_t key) {
        GuiMessage down(menu.get(), GuiMsg::KeyDown);
        down.Param = key;
        menu->Message(&down);
        GuiMessage up(menu.get(), GuiMsg::KeyUp);
        up.Param = key;
        menu->Message(&up);
        // The key messages may queue events for the menu, which are handled here so that the test
        // sees the final state.
        Pump(menu.get());
    }
    void Wheel(std::int32_t steps) {
        GuiMessage wheel(menu.get(), GuiMsg::Wheel);
        wheel.Data.Words[0] = steps;
        menu->Message(&wheel);
        Pump(menu.get());
    }
    // Selects the first line showing the record (and instance).
    void Select(const vt::params::Record* record, int instance = -1) {
        for (int i = 0; i < menu->LinesOnPage(); ++i) {
            CMenuItem* line = menu->Item(i);
            // A negative instance accepts any, so the first line of a repeated record is taken.
            if (line->GetRecord() == record && (instance < 0 || line->GetInstance() == instance)) {
                menu->GetList()->SetSelected(line);
                return;
            }
        }
        // This marks the test as failed but does not stop it; the old selection stays.
        ADD_FAILURE() << "no line of " << (record ? record->name : "null");
    }
    void SelectBack() { menu->GetList()->SetSelected(menu->Item(CMenu::kBackLine)); }
    std::vector<std::string> Titles() const {
        std::vector<std::string> out;
        for (int i = 0; i < menu->LinesOnPage(); ++i) {
            std::string t;
            // Keeps just the low byte of each character, so only ASCII titles come out right.
            // Narrow shows other characters as question marks.
            for (const char16_t* c = menu->Item(i)->GetTitle(); *c; ++c) t += static_cast<char>(*c);
            out.push_back(t);
        }
        return out;
    }
    static std::string Narrow(const char16_t* text) {
        std::string t;
        // A null text gives an empty string.
        for (; text && *text; ++text) t += *text < 128 ? static_cast<char>(*text) : '?';
        return t;
    }
};
