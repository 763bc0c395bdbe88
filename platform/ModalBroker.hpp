#pragma once
// Requests that wait for a person at the page: message boxes and the
// parameter-file chooser. A request is shown on every connected page; the
// first answer wins and the other pages withdraw it. With no page the
// request is cancelled at once; pending requests are cancelled when the
// last page goes and at shutdown, so a waiting firmware thread can always
// be joined.
//
// Boxes that nobody waits on (kinds "message", "snapshot" and "download",
// unless marked `awaited`) are bounded, so that a page repeating a refused
// action cannot pile them up: one with the title and text of a pending one
// replaces it, and beyond kMaxBoxes of them the oldest is cancelled and
// withdrawn from the pages (logged at most once a second). The chooser, the
// options dialog and awaited boxes are never dropped.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A drop-down list of a dialog: its items and the item shown (none: no selection).
struct ModalList {
    std::string name;
    std::string label;
    std::vector<std::string> items;
    std::optional<std::int64_t> selected;
    bool enabled = true;
};

struct ModalRequest {
    std::uint64_t id = 0;  // set by the broker
    std::string kind;      // "message", "open" or "options"
    std::string title;
    std::string text;
    std::vector<std::string> choices;   // "open": the files offered
    std::vector<ModalList> lists = {};  // "options": the dialog's lists
    std::string focus = {};             // the list or button that has the focus at first
    bool awaited = false;               // a box whose answer something waits for: never dropped
};

// A value a page sent for a list: no selection (null), an integer, or
// something else (which the dialog refuses).
struct ModalValue {
    enum class Kind { NoSelection, Integer, Other };
    Kind kind = Kind::NoSelection;
    std::int64_t number = 0;
    friend bool operator==(const ModalValue&, const ModalValue&) = default;
};

struct ModalAnswer {
    bool ok = false;                                // false: cancelled
    std::string choice;                             // "open": the file picked
    std::map<std::string, ModalValue> values = {};  // "options": by list name
};

class ModalBroker {
public:
    // Pending boxes that nobody waits on, at most.
    static constexpr std::size_t kMaxBoxes = 20;

    // The page side: Present shows a request on the pages and returns false
    // when there is no page; Withdraw removes it from them.
    struct Presenter {
        std::function<bool(const ModalRequest&)> present;
        std::function<void(std::uint64_t id)> withdraw;
    };
    void SetPresenter(Presenter presenter);

    // Blocks until answered or cancelled.
    ModalAnswer Ask(ModalRequest request);
    // Does not block: done runs once, on the thread that answers or cancels
    // (at once, on this thread, when there is no page).
    void AskAsync(ModalRequest request, std::function<void(const ModalAnswer&)> done);

    // The first answer to a request wins; false for an unknown or settled id
    // or an answer that is not one of the offered choices.
    bool Answer(std::uint64_t id, const ModalAnswer& answer);
    void CancelAll();
    // Cancels everything and refuses new requests.
    void Shutdown();

    std::vector<ModalRequest> Pending() const;

private:
    struct Entry {
        ModalRequest request;
        std::function<void(const ModalAnswer&)> done;
    };
    void Settle(std::uint64_t id, const ModalAnswer& answer, bool withdraw);

    mutable std::mutex mutex;
    Presenter presenter;                     // guarded by mutex
    std::map<std::uint64_t, Entry> pending;  // guarded by mutex
    std::uint64_t nextId = 1;
    bool closed = false;
};

}  // namespace platform
