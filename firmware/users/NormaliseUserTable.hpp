#pragma once
// Brings a user table handed in from outside (the user file, an upload, a
// menu commit) into the live table's shape: every text terminated within its
// field, the accounts after an empty ID moved up in their order with all
// their columns so no gap is left, then sorted by ID. The sort comes last:
// it looks only at the positions before the first empty ID. A table that is
// already compact and sorted passes unchanged.

#include "firmware/core/TUserTable.hpp"

void NormaliseUserTable(TUserTable& table);
