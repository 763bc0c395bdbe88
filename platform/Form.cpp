/*
 * Stores controls in a vector in the order they were added, with a map from name to index for
 * lookup. Each public call that touches them takes the mutex and hands back copies, so no caller
 * keeps a reference into the vector. The version moves only when Add or Set really alters
 * something, which lets a reader compare versions instead of contents.
 */
#include "platform/Form.hpp"

namespace platform {

Form::Form(std::string formName, std::string caption) : name(std::move(formName)) {
    // The form is its own first control, so its caption and visibility are read and set like those
    // of the others.
    Add(Control{name, "form", "", Props{{"caption", PropValue(std::move(caption))}, {"visible", PropValue(true)}}});
}

void Form::Add(Control control) {
    std::lock_guard lock(mutex);
    if (byName.count(control.name)) return;
    // The index is the size before the push. Controls are never removed or reordered, so stored
    // indices stay valid.
    byName.emplace(control.name, controls.size());
    controls.push_back(std::move(control));
    version.fetch_add(1, std::memory_order_acq_rel);
}

bool Form::Has(const std::string& control) const {
    std::lock_guard lock(mutex);
    return byName.count(control) != 0;
}

std::optional<std::string> Form::Kind(const std::string& control) const {
    std::lock_guard lock(mutex);
    auto it = byName.find(control);
    if (it == byName.end()) return std::nullopt;
    return controls[it->second].kind;
}

bool Form::Set(const std::string& control, const std::string& prop, PropValue value) {
    std::lock_guard lock(mutex);
    auto it = byName.find(control);
    if (it == byName.end()) return false;
    auto& props = controls[it->second].props;
    auto found = props.find(prop);
    // Equality includes the type held: writing integer 1 over boolean true is a change, writing
    // true again is not.
    if (found != props.end() && found->second == value) return true;
    props[prop] = std::move(value);
    version.fetch_add(1, std::memory_order_acq_rel);
    return true;
}

std::optional<PropValue> Form::Get(const std::string& control, const std::string& prop) const {
    std::lock_guard lock(mutex);
    auto it = byName.find(control);
    if (it == byName.end()) return std::nullopt;
    auto& props = controls[it->second].props;
    auto found = props.find(prop);
    if (found == props.end()) return std::nullopt;
    return found->second;
}

// No conversion takes place: an integer 1 read as a boolean yields the fallback, as a missing
// property or control does.
bool Form::GetBool(const std::string& control, const std::string& prop, bool fallback) const {
    auto value = Get(control, prop);
    if (value && std::holds_alternative<bool>(*value)) return std::get<bool>(*value);
    return fallback;
}

bool Form::Usable(const std::string& control) const {
    std::lock_guard lock(mutex);
    // Only a boolean false blocks; a missing property or one of another type counts as true.
    const auto flag = [](const Props& props, const char* prop) {
        auto it = props.find(prop);
        return it == props.end() || !std::holds_alternative<bool>(it->second) || std::get<bool>(it->second);
    };
    std::string name = control;
    // Parents come before their children, so the walk ends; the bound only
    // guards against a control named as its own ancestor.
    for (std::size_t depth = 0; depth <= controls.size(); ++depth) {
        if (name.empty()) return true;  // the form itself
        auto found = byName.find(name);
        // This also catches a parent name that was never added, not just an unknown starting
        // control.
        if (found == byName.end()) return false;
        const Control& c = controls[found->second];
        if (!flag(c.props, "visible") || !flag(c.props, "enabled")) return false;
        name = c.parent;
    }
    // Reached only by a parent cycle: a chain of 2 controls needs 3 passes, the last seeing the
    // empty name, and the bound allows for that.
    return false;
}

std::int64_t Form::GetInt(const std::string& control, const std::string& prop, std::int64_t fallback) const {
    auto value = Get(control, prop);
    if (value && std::holds_alternative<std::int64_t>(*value)) return std::get<std::int64_t>(*value);
    return fallback;
}

std::string Form::GetText(const std::string& control, const std::string& prop) const {
    auto value = Get(control, prop);
    if (value && std::holds_alternative<std::string>(*value)) return std::get<std::string>(*value);
    return {};
}

std::vector<Control> Form::Controls() const {
    std::lock_guard lock(mutex);
    return controls;
}

}  // namespace platform
