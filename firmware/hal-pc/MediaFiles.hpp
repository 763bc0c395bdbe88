#pragma once
// Plain file helpers of the simulated media on the PC's file system: DOS
// attributes and date-times emulated, folder searches by pattern
// (case-insensitive, as on the recorder), folder creation, free space and the
// used-space walk. Paths use '/'.

#include <cstddef>
#include <cstdint>
#include <string>

#include "firmware/core/I_HAL_Media.hpp"

// DOS attributes.
inline constexpr std::uint32_t kAttrReadOnly = 1, kAttrHidden = 2, kAttrSystem = 4, kAttrVolume = 8, kAttrFolder = 16,
                               kAttrArchive = 32, kAttrAll = 63;
// Search results other than 0 (the platform's error codes).
inline constexpr std::uint32_t kFindNotFound = 2, kFindNoMoreFiles = 18;

bool FileOrFolderExists(const char* path);
// Copies the path without one trailing separator ('/' or '\').
void StripTrailingBackslash(char* destination, const char* path);
// The path up to and including its last separator or colon; empty without one.
void ParentPath(char* destination, const char* path);
// DOS date (high 16 bits) and time (low 16 bits) of the file's last write in
// local time; -1 for a missing path or a folder.
std::int32_t GetFileDosDateTime(const char* path);
bool IsExistingFile(const char* path);
// Searches "folder/pattern"; entries with an attribute outside the allowed
// ones (of hidden, system, volume, folder) are skipped. Symbolic links count
// as system entries and are never followed. "." and ".." are not reported.
std::uint32_t FindFirst(const char* pattern, std::uint32_t allowedAttributes, TFindContext* context);
std::uint32_t FindNext(TFindContext* context);
void FindEnd(TFindContext* context);
bool CreateFolderPath(const char* path);
// Free bytes of the path's disk for the user; all ones when unknown.
std::uint64_t GetFreeDiskSpace(const char* path);
std::size_t LastSeparatorLength(const char* separators, const char* path);
// Total size of the files in the folder and all its sub-folders, in 64 bits,
// counted up to limit at most (the walk stops there). Symbolic links are
// neither followed nor counted.
std::uint64_t FolderUsedBytes(const std::string& folder, std::uint64_t limit);
