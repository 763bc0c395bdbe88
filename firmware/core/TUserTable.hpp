#pragma once
// The user table: up to 50 accounts, the password rules, the rights of the
// user levels, the automatic logout and the acknowledgement mode in one
// fixed-layout record of 9,160 bytes (little-endian, texts UTF-16 and
// terminated inside their width). The same record is the live table of the
// user management, the user-management module's value record (the staging
// table the menus and uploads edit) and the body of the user file, so every
// offset is pinned.

#include <cstddef>
#include <cstdint>

inline constexpr std::uint16_t MAX_USER = 50;
inline constexpr std::uint16_t kUserIdUnits = 9;         // 8 characters and the terminator
inline constexpr std::uint16_t kUserNameUnits = 21;      // 20 characters
inline constexpr std::uint16_t kUserPasswordUnits = 11;  // 10 characters
inline constexpr std::uint16_t kPreviousPasswords = 4;
inline constexpr std::uint16_t kUserRights = 6;  // rights 0..5
inline constexpr std::uint16_t kUserLevels = 3;  // the levels 1..3 that hold rights by setting

// The levels of an account (TUserLevel).
inline constexpr std::uint16_t kLevelAdministrator = 0;
inline constexpr std::uint16_t kLevelMainUser = 1;

struct TUserTable {
    std::uint16_t listYesNo;                         // UM_LST_YN: the yes/no list's value slot, no meaning here
    std::uint16_t adminMinLength;                    // UM_ADM_PW
    std::uint16_t adminValidity;                     // UM_ADM_VALD: 0 unlimited, 1..4 = 30, 60, 90, 120 days
    std::uint16_t adminLockLimit;                    // UM_ADM_LCK: 0 never, 1 after 3, 2 after 5 wrong entries
    std::uint16_t userMinLength;                     // UM_USR_PW
    std::uint16_t userValidity;                      // UM_USR_VALD
    std::uint16_t userLockLimit;                     // UM_USR_LCK
    std::uint16_t historyDepth;                      // UM_LAST_PW, 0..5
    std::uint16_t needCases;                         // UM_PW_CASES
    std::uint16_t needDigit;                         // UM_PW_NUMB
    std::uint16_t needSpecial;                       // UM_PW_SPEC
    std::uint16_t rights[kUserRights][kUserLevels];  // UM_AR_SETUP .. UM_AR_RMTE, levels 1..3
    std::uint16_t autoLogout;                        // UM_ID_ALOG
    std::uint16_t messageLogin;                      // UM_MSG_LGIN: 0 no, 1 same user, 2 new user
    // The menus' work fields; no meaning in the live table.
    std::uint16_t addFree;                     // UM_ADD_FREE
    char16_t addId[kUserIdUnits];              // UM_ADD_ID
    char16_t addName[kUserNameUnits];          // UM_ADD_NAME
    std::uint16_t addLevel;                    // UM_ADD_LEV
    char16_t addPassword[kUserPasswordUnits];  // UM_ADD_PW
    std::uint16_t addExecute;                  // UM_ADD_EXE
    std::uint16_t deleteSelect;                // UM_DEL_SLCT
    std::uint16_t deleteExecute;               // UM_DEL_EXE
    // The accounts, one column after the other.
    char16_t id[MAX_USER][kUserIdUnits];              // UM_EDT_ID
    char16_t name[MAX_USER][kUserNameUnits];          // UM_EDT_NAME
    std::uint16_t level[MAX_USER];                    // UM_EDT_LEV
    char16_t password[MAX_USER][kUserPasswordUnits];  // UM_EDT_PW
    std::uint16_t mustChange[MAX_USER];               // UM_EDT_CHGP
    std::uint16_t padding1;
    std::uint32_t expiry[MAX_USER];                                       // UM_EDT_EXPR: days since 1899-12-30, 0 unset
    std::uint16_t locked[MAX_USER];                                       // UM_EDT_LOCK
    char16_t previous[MAX_USER][kPreviousPasswords][kUserPasswordUnits];  // UM_EDT_PWX[4i + k], k = 0 most recent
    std::uint16_t preset;                                                 // UM_PRESET
    std::uint16_t padding2;
};

static_assert(sizeof(TUserTable) == 9160);
static_assert(offsetof(TUserTable, adminMinLength) == 2 && offsetof(TUserTable, historyDepth) == 14);
static_assert(offsetof(TUserTable, needSpecial) == 20 && offsetof(TUserTable, rights) == 22);
static_assert(offsetof(TUserTable, autoLogout) == 58 && offsetof(TUserTable, messageLogin) == 60);
static_assert(offsetof(TUserTable, addFree) == 62 && offsetof(TUserTable, addId) == 64);
static_assert(offsetof(TUserTable, addName) == 82 && offsetof(TUserTable, addLevel) == 124);
static_assert(offsetof(TUserTable, addPassword) == 126 && offsetof(TUserTable, addExecute) == 148);
static_assert(offsetof(TUserTable, deleteSelect) == 150 && offsetof(TUserTable, deleteExecute) == 152);
static_assert(offsetof(TUserTable, id) == 154 && offsetof(TUserTable, name) == 1054);
static_assert(offsetof(TUserTable, level) == 3154 && offsetof(TUserTable, password) == 3254);
static_assert(offsetof(TUserTable, mustChange) == 4354 && offsetof(TUserTable, padding1) == 4454);
static_assert(offsetof(TUserTable, expiry) == 4456 && offsetof(TUserTable, locked) == 4656);
static_assert(offsetof(TUserTable, previous) == 4756 && offsetof(TUserTable, preset) == 9156);
