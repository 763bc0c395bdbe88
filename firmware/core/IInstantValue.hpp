#pragma once
// Interface implemented by CInstantValue: the instant values that PC
// software reads as short text lines. Every operation may be called from
// any thread; the lines are built under the service's own lock. The
// buffers of the line operations hold `size` bytes (terminator included);
// a line that does not fit is cut.

#include <cstddef>
#include <cstdint>

#include "firmware/core/CInstantValueItem.hpp"
#include "firmware/core/InterfaceLinks.hpp"
#include "firmware/core/TInstantValueGroup.hpp"
#include "framework/rtreactive.hpp"

class IInstantValue : public virtual RtReactive {
public:
    // Room for any line of the service.
    static constexpr std::size_t kLineSize = 256;

    virtual ~IInstantValue() { CleanUpRelations(); }

    virtual void AddItem(std::uint16_t index, std::uint16_t number, std::uint32_t kind, const char16_t* name,
                         const char16_t* unit, std::uint8_t decimals, const char* stem, std::uint32_t selector,
                         const char16_t* reserved, float rangeStart, float rangeEnd, std::uint32_t function,
                         const char16_t* lowText, const char16_t* highText) = 0;
    virtual void AddGroup(std::uint16_t group, const char16_t* name, const std::uint16_t (&channels)[8]) = 0;
    virtual std::uint16_t GetGroupCount() = 0;
    virtual char* GetGroupCountText(char* buffer, std::size_t size) = 0;
    virtual bool GetGroupLine(std::uint16_t group, char* buffer, std::size_t size) = 0;
    virtual bool GetGroup(std::uint16_t group, TInstantValueGroup& out) = 0;
    // A copy of item i: the item list may be rebuilt at any time.
    virtual bool GetItem(std::uint16_t index, CInstantValueItem& out) = 0;
    virtual char* GetItemCountText(char* buffer, std::size_t size) = 0;
    virtual std::uint16_t GetItemCount() = 0;
    virtual bool GetItemLine(std::uint16_t index, char* buffer, std::size_t size) = 0;
    virtual bool GetValueLineById(const char* id, char* buffer, std::size_t size) = 0;
    virtual bool GetValueText(std::uint16_t index, char* buffer, std::size_t size, std::uint16_t* status,
                              bool texts) = 0;
    virtual void ResetItems(std::uint16_t capacity, const std::uint32_t (&analyses)[4]) = 0;

    VT_LINKS_IInstantValue
};
