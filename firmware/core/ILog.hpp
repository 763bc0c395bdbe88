#pragma once
// Interface implemented by CLog, CBootLog, CErrorLog.

#include <cstdint>

#include "firmware/core/InterfaceLinks.hpp"

class ILog {
 public:
  virtual ~ILog() { CleanUpRelations(); }

  virtual void Write(const char* text) = 0;
  virtual void Clear() = 0;
  virtual bool ReadFirstFields(std::uint32_t cursor, std::uint32_t& number, char* dateTime, char* text,
                               std::uint8_t& more) = 0;
  virtual bool ReadFirstLine(std::uint32_t cursor, char* line, std::uint8_t& more) = 0;
  virtual bool ReadNextFields(std::uint32_t cursor, std::uint32_t& number, char* dateTime, char* text,
                              std::uint8_t& more) = 0;
  virtual bool ReadNextLine(std::uint32_t cursor, char* line, std::uint8_t& more) = 0;

  VT_LINKS_ILog
};
