/*
 * Owns the static storage behind the parameter modules and hands out their state. StateOf finds a
 * module's record, which is laid over one of the storage blocks, while StagingUserTable and
 * StagingChangedBytes reach the user-management block directly, so both ways see the same bytes.
 * The flag and filter functions take the setup lock themselves; callers of the record functions
 * must already hold it.
 */
#include "firmware/parameters/ModelState.hpp"

#include <array>

#include "firmware/core/TUserTable.hpp"

namespace vt::params {
namespace {

// Record and changed-byte sizes of the modules; a test checks them against
// the generated tables, and a record view never reaches past its storage.
ModuleStorage<56576, 6551> gSetup;
ModuleStorage<9160, 590> gUserManagement;
ModuleStorage<6754, 833> gOperatingMenu;
ModuleStorage<2896, 96> gMainMenu;
ModuleStorage<7, 5> gMathEditor;
ModuleStorage<4, 2> gCalibration;

std::array<ModuleState, 7>& States() {
    // Built on the first call instead of at program start, so the module descriptions are not
    // asked for during static initialisation. The context menu gets empty spans because it stores
    // no values.
    static std::array<ModuleState, 7> states{{
        {ValueRecord(SetupModule(), gSetup), {}},
        {ValueRecord(UserManagementModule(), gUserManagement), {}},
        {ValueRecord(OperatingMenuModule(), gOperatingMenu), {}},
        {ValueRecord(MainMenuModule(), gMainMenu), {}},
        {ValueRecord(MathEditorModule(), gMathEditor), {}},
        {ValueRecord(CalibrationModule(), gCalibration), {}},
        {ValueRecord(ContextMenuModule(), {}, {}), {}},
    }};
    return states;
}

}  // namespace

TUserTable& StagingUserTable() {
    // The table is laid over the raw value bytes, so a change of its size must stop the build.
    static_assert(sizeof(TUserTable) == sizeof(gUserManagement.values));
    return *reinterpret_cast<TUserTable*>(gUserManagement.values);
}
std::span<std::uint8_t> StagingChangedBytes() { return gUserManagement.changed; }

SetupMutexType& SetupMutex() {
    static SetupMutexType mutex;
    return mutex;
}

namespace {
std::int32_t gSelectedChannel = -1;
bool gDateTimeChanged = false;
bool gAnalysisResetDone = false;
}  // namespace

bool IsDateTimeChanged() {
    // The mutex is recursive, so a handler that already holds the setup lock can call this and the
    // functions below.
    auto lock = LockSetup();
    return gDateTimeChanged;
}

void SetDateTimeChanged(bool changed) {
    auto lock = LockSetup();
    gDateTimeChanged = changed;
}

bool IsAnalysisResetDone() {
    auto lock = LockSetup();
    return gAnalysisResetDone;
}

void SetAnalysisResetDone(bool done) {
    auto lock = LockSetup();
    gAnalysisResetDone = done;
}

std::int32_t SelectedChannelFilter() {
    auto lock = LockSetup();
    return gSelectedChannel;
}

void SetSelectedChannelFilter(std::int32_t channel) {
    auto lock = LockSetup();
    gSelectedChannel = channel;
}

ModuleState* StateOf(const ModuleDesc& module) {
    // Modules are matched by address, so a copy of a module description finds no state.
    for (ModuleState& s : States())
        if (&s.record.Module() == &module) return &s;
    return nullptr;
}

}  // namespace vt::params
