#pragma once
// A form of the shell as a model: its controls with their names, kinds,
// parents and properties (caption, position, visibility, enabled state,
// Tag and whatever a kind needs). Properties are readable and writable from
// any thread; every change bumps the form's version, from which the page's
// publisher sends what changed. The page draws each control by its kind.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

using PropValue = std::variant<bool, std::int64_t, std::string>;
using Props = std::map<std::string, PropValue>;

struct Control {
    std::string name;
    std::string
        kind;  // "panel", "button", "check", "label", "slider", "led", "spin", "group", "memo", "menu", "menuitem", ...
    std::string parent;  // empty: the form itself
    Props props;
};

class Form {
public:
    explicit Form(std::string name, std::string caption);

    const std::string& Name() const { return name; }
    // Adds a control (names are unique; a second Add of a name is ignored).
    void Add(Control control);
    bool Has(const std::string& control) const;
    std::optional<std::string> Kind(const std::string& control) const;

    // False for an unknown control. Bumps the version only on a change.
    bool Set(const std::string& control, const std::string& prop, PropValue value);
    std::optional<PropValue> Get(const std::string& control, const std::string& prop) const;
    bool GetBool(const std::string& control, const std::string& prop, bool fallback = false) const;
    std::int64_t GetInt(const std::string& control, const std::string& prop, std::int64_t fallback = 0) const;
    std::string GetText(const std::string& control, const std::string& prop) const;
    // Whether a person can reach the control: it and every parent visible
    // and enabled (both default to true). False for an unknown control.
    bool Usable(const std::string& control) const;

    // A copy of every control, in the order they were added.
    std::vector<Control> Controls() const;
    std::uint64_t Version() const { return version.load(std::memory_order_acquire); }

private:
    const std::string name;
    mutable std::mutex mutex;
    std::vector<Control> controls;              // guarded by mutex
    std::map<std::string, std::size_t> byName;  // guarded by mutex
    std::atomic<std::uint64_t> version{1};
};

}  // namespace platform
