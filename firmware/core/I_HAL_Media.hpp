#pragma once
// Hardware interface of one medium (internal memory, SD card, USB stick) as
// its file system reaches it. The operations below are those the medium's
// hardware fills, in the interface's order; the common part of the media
// (CMediaBaseFkts, with the storage) adds the others. Folder arguments may be
// null or empty (the file is then the name alone). Any file-system thread.

#include <cstdint>

using TMediaHandle = int;
inline constexpr TMediaHandle kInvalidMediaHandle = -1;

// The state of one folder search.
struct TFindContext {
  std::uint32_t dosDateTime = 0;  // date in the high 16 bits, time in the low 16 bits
  std::uint32_t size = 0;         // low 32 bits of the entry's size
  std::uint32_t attributes = 0;   // DOS attribute word
  char name[260] = {};
  std::uint32_t attributeMask = 0;  // entries with one of these attributes are skipped
  void* handle = nullptr;           // the open search, null when none
};

// Entry record of FindFile: the pattern on input, the found name on output.
struct TFindEntry {
  char name[260];
  std::uint32_t size;
};

class I_HAL_Media {
 public:
  virtual ~I_HAL_Media() = default;

  virtual bool CreateFolder(const char* path) = 0;                                          // 1
  virtual std::uint8_t Exists(const char* path) = 0;                                        // 3
  virtual std::uint32_t CloseFile(TMediaHandle handle) = 0;                                 // 5
  virtual bool DeleteFile(const char* name, const char* folder) = 0;                        // 6
  virtual bool IsFile(const char* name, const char* folder) = 0;                            // 7
  virtual std::uint32_t FindFile(TFindContext* context, TFindEntry* entry, std::uint16_t mode,
                                 const char* folder) = 0;                                   // 8
  virtual std::uint32_t GetFileSize(const char* name, const char* folder) = 0;             // 9
  // Mode texts as the recorder has them: no mode truncates an existing file
  // ("w" included), so a writer that replaces a file deletes it first.
  virtual TMediaHandle OpenFile(const char* name, const char* mode, const char* folder) = 0;  // 10
  virtual std::int32_t ReadFile(TMediaHandle handle, void* buffer, std::uint32_t count) = 0;  // 11
  virtual std::uint32_t Op12(const char* name, std::uint32_t value, const char* folder) = 0;  // 12, no effect
  virtual std::uint32_t SeekFile(TMediaHandle handle, std::int32_t offset, std::uint32_t origin) = 0;  // 13
  virtual std::uint32_t Op14(const char* name, std::uint32_t value, const char* folder) = 0;  // 14, no effect
  virtual std::uint32_t WriteFile(TMediaHandle handle, const void* buffer, std::uint32_t count) = 0;  // 15
  virtual std::uint32_t FindNextDataFile(char* name, std::uint8_t restart, std::uint32_t* size) = 0;  // 20
  virtual std::uint32_t GetMediumInfo(std::uint32_t* kind, std::uint32_t* capacity, std::uint32_t* third) = 0;  // 21
  virtual bool CheckMedium(std::uint32_t* capacity, std::uint32_t* freeBytes, std::uint32_t* used,
                           std::uint32_t* fourth) = 0;                                      // 22
  virtual bool Op25() = 0;                                                                  // 25, no effect
  virtual std::uint32_t Mount() = 0;                                                        // 27
  virtual bool CheckRemoved() = 0;                                                          // 30
  virtual bool LoadParameterFile(void* buffer, std::uint32_t size) = 0;                     // 31
  virtual std::uint32_t Op32() = 0;                                                         // 32, no effect
  virtual bool WriteLogFile(const char* text, const char* secondText) = 0;                  // 34
  virtual void SetMediumLed(std::uint8_t on) = 0;                                           // 38
  virtual void Op39() = 0;                                                                  // 39, no effect
  virtual void Op41() = 0;                                                                  // 41, no effect
  virtual std::int32_t CheckFolder(std::uint32_t* capacity, std::uint32_t* freeBytes, std::uint32_t* used,
                                   std::uint32_t* fourth) = 0;                              // 44
};
