/*
 * Builds a small parameter module in memory: one node, a parameter for each type number from 0 to
 * 23, and six special ones. The constructor lays out each value and its changed bytes, sorts the
 * parameter indexes by name, and then points the module description at those arrays. The value
 * record and the menu functions are built on that description, in this order, because each needs
 * the one before. The description holds views into the object itself, so the object must stay
 * where it was built.
 */
#include "ValueTextModule.hpp"

#include <algorithm>
#include <cstring>

#include "firmware/parameters/ValueRecord.hpp"

namespace vt::menus::test {

using namespace vt::params;

namespace {

constexpr std::uint32_t kWidths[24] = {1, 2, 4, 8, 1, 2, 4, 8, 2, 62, 4, 8, 8, 16, 4, 8, 6, 4, 4, 4, 1, 201, 8, 6};
constexpr std::uint32_t kInstances = 2;

// The values have gaps, so a value can't be mistaken for its position: 5 stands at position 1.
const std::uint16_t kListValues[] = {3, 5, 9};
const char16_t* const kListGerman[] = {u"Drei", u"Fünf", u"Neun"};
const char16_t* const kListEnglish[] = {u"Three", u"Five", u"Nine"};
const ListDesc kList{3, kListValues, {kListGerman, kListEnglish, kListEnglish, kListEnglish, kListEnglish}, {}};
const ListDesc* const kLists[] = {&kList};

}  // namespace

ValueTextModule::ValueTextModule() {
    std::uint32_t offset = 0;
    std::uint32_t changed = 0;
    records[count] = Record{};
    std::strcpy(records[count].name, "NODE");
    records[count].kind = RecordKind::Node;
    records[count].nodeInstances = kInstances;
    records[count].parent = -1;
    records[count].list = -1;
    records[count].decimalsParam = -1;
    ++count;
    const auto add = [&](const char* name, std::uint8_t type, std::uint32_t width) -> Record& {
        Record& r = records[count++];
        r = Record{};
        std::strncpy(r.name, name, sizeof r.name - 1);
        r.kind = RecordKind::Parameter;
        r.type = type;
        r.instances = kInstances;
        r.parent = 0;
        r.list = -1;
        r.unitParam = -1;
        r.decimalsParam = -1;
        r.offset = offset;
        r.width = width;
        r.changedOffset = changed;
        // Both instances share one slot rounded up to 8 bytes: width 6 takes 12 bytes and moves
        // the offset by 16.
        offset += (width * kInstances + 7) / 8 * 8;
        changed += kInstances;
        return r;
    };
    for (std::uint8_t type = 0; type < 24; ++type) {
        char name[4] = {'T', static_cast<char>('0' + type / 10), static_cast<char>('0' + type % 10), '\0'};
        Record& r = add(name, type, kWidths[type]);
        if (type == kText) std::strcpy(r.mask, "ssssssssssssssssssssssssssssss");
        if (type == kListValue) r.list = 0;
        if (type == kI16 || type == kF32 || type == kF64 || type == kF32Exp || type == kF64Exp) {
            r.decimalsSource = 1;
            r.decimals = type == kI16 ? 1 : 2;
        }
    }
    // Taken before the add, so it is the index DEC12 is about to get: one node and 24 types make
    // it 25.
    const auto decimals = static_cast<std::int16_t>(count);
    add("DEC12", kU8, 1);
    Record& scaled = add("I16DEC12", kI16, 2);
    scaled.decimalsSource = 2;
    scaled.decimalsParam = decimals;
    std::strcpy(add("I32V999", kI32, 4).mask, "v999");
    Record& real = add("F64V7", kF64, 8);
    std::strcpy(real.mask, "v9999999");
    real.decimalsSource = 1;
    real.decimals = 2;
    add("LIST", kListValue, 2).list = 0;
    add("T99", 99, 4);

    // Starts at 1 to leave out the node, so byName holds one entry fewer than records.
    for (std::size_t k = 1; k < count; ++k) byName[k - 1] = static_cast<std::uint16_t>(k);
    std::sort(byName.begin(), byName.begin() + static_cast<std::ptrdiff_t>(count - 1),
              [&](std::uint16_t a, std::uint16_t b) { return std::strcmp(records[a].name, records[b].name) < 0; });
    module.name = "VT";
    module.compareLength = 8;
    module.records = std::span<const Record>(records.data(), count);
    module.byName = std::span<const std::uint16_t>(byName.data(), count - 1);
    module.lists = kLists;
    module.recordSize = offset;
    module.changedSize = changed;
    values = std::make_unique<ValueRecord>(module, storage);
    fkts = std::make_unique<CMenuFkts>(&format, values.get(), 0);
    const std::uint8_t twelve = 12;
    for (std::uint16_t i = 0; i < kInstances; ++i) fkts->SetValueU8(Param("DEC12"), i, twelve);
    // Clears whatever the DEC12 writes marked, so a test sees only its own changes.
    std::memset(storage.changed, 0, sizeof storage.changed);
}

const Record* ValueTextModule::Param(std::string_view name) const {
    for (std::size_t k = 0; k < count; ++k)
        if (records[k].Name() == name) return &records[k];
    return nullptr;
}

}  // namespace vt::menus::test
