#include "firmware/storage/CConfigData.hpp"

#include "firmware/core/IOptions.hpp"

namespace vt::storage {

CConfigData::CConfigData(const vt::params::ModuleFormat* format, IOptions* options)
    : formatBlock(format), itsIOptions(options), cMenuFkts(format, nullptr, kSetupNameLength) {}

CConfigData::~CConfigData() = default;

}  // namespace vt::storage
