#include "firmware/menus/IMenuEditor.hpp"
#include "firmware/parameters/ParamModel.hpp"

namespace {

// No editor class exists yet in this build: every kind is answered with
// null, so a menu ends such an edit at once (evEscape) and asks no code.
class NoEditors final : public IMenuEditorFactory {
public:
    IMenuEditor* Make(MenuEditorKind, CMenu&, const MenuEditorPlace&) override { return nullptr; }
};

}  // namespace

IMenuEditorFactory& DefaultMenuEditorFactory() {
    static NoEditors factory;
    return factory;
}

MenuEditorKind EditorKindOf(std::uint8_t type) {
    using namespace vt::params;
    switch (type) {
        case kListValue:
        case kYesNo:
            return MenuEditorKind::Choice;
        case kText:
            return MenuEditorKind::Text;
        case kDate:
        case kTime:
        case kTime2:
        case kTimeSeconds:
            return MenuEditorKind::DateTime;
        case kIpAddress:
            return MenuEditorKind::IpAddress;
        case kFormula:
            return MenuEditorKind::Formula;
        case kDirectAccess:
            return MenuEditorKind::DirectAccess;
        default:
            return type <= kF64Exp ? MenuEditorKind::Numeric : MenuEditorKind::Count;
    }
}
