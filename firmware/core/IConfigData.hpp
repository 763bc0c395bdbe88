#pragma once
// Interface implemented by CConfigData.

#include <cstdint>

#include "firmware/core/InterfaceLinks.hpp"

struct TUserTable;

class IConfigData {
public:
    virtual ~IConfigData() { CleanUpRelations(); }

    // Saves the given user table (9,160 bytes) to the user file; with
    // showMessages the saving is announced. Only the file is written: the
    // user-management module's staging table stays as it is. False when the
    // table cannot be saved.
    virtual bool SaveUsers(const TUserTable* table, std::uint8_t showMessages) = 0;

    // Further operations are declared with the implementing subsystem.

    VT_LINKS_IConfigData
};
