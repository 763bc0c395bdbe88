// The user-management module's handlers work on the staging table; this is
// the one thing they need from the menu that shows it: a way to close the
// page they run on (the menu's evEscape), which the menu registers when it
// opens and clears (null) before it goes.
#pragma once

namespace vt::params {

using UserMenuEscapeFn = void (*)();
// Callers hold the setup lock.
void SetUserMenuEscape(UserMenuEscapeFn send);

}  // namespace vt::params
