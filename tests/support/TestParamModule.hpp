#pragma once
// A small parameter module built by a test: nodes and parameters appended in
// order (names ascending, so the name index is the parameters in order), each
// parameter's values placed after the previous one's, with a value record.

#include <cstring>
#include <memory>
#include <vector>

#include "firmware/parameters/ParamModel.hpp"
#include "firmware/parameters/ValueRecord.hpp"

class TestParamModule {
public:
    using Record = vt::params::Record;

    // A node repeating `count` times under `parent` (-1: the root); its index.
    std::int16_t AddNode(const char* name, std::uint32_t count, std::int16_t parent = -1) {
        Record r = Blank(name, parent);
        r.kind = vt::params::RecordKind::Node;
        r.nodeInstances = count;
        records.push_back(r);
        return static_cast<std::int16_t>(records.size() - 1);
    }
    // A parameter of the type and width per instance; its index. Names must
    // come in ascending order.
    std::int16_t AddParam(const char* name, std::uint8_t type, std::uint32_t width, std::int16_t parent = -1,
                          const char* mask = "") {
        Record r = Blank(name, parent);
        r.kind = vt::params::RecordKind::Parameter;
        r.type = type;
        r.width = width;
        std::strncpy(r.mask, mask, sizeof(r.mask) - 1);
        r.instances = 1;
        for (std::int16_t p = parent; p >= 0; p = records[static_cast<std::size_t>(p)].parent)
            r.instances *= records[static_cast<std::size_t>(p)].nodeInstances;
        r.offset = valueBytes;
        r.changedOffset = changedBytes;
        valueBytes += r.width * r.instances;
        changedBytes += r.instances;
        records.push_back(r);
        byName.push_back(static_cast<std::uint16_t>(records.size() - 1));
        return static_cast<std::int16_t>(records.size() - 1);
    }
    Record& At(std::int16_t index) { return records[static_cast<std::size_t>(index)]; }
    // The selection lists that records name by index (before Finish).
    void SetLists(std::span<const vt::params::ListDesc* const> moduleLists) { lists = moduleLists; }

    // Freezes the layout: the module and a cleared value record over it.
    vt::params::ValueRecord& Finish() {
        module.name = "T";
        module.compareLength = 8;
        module.records = records;
        module.byName = byName;
        module.lists = lists;
        module.recordSize = valueBytes;
        module.changedSize = changedBytes;
        values.assign(valueBytes, std::byte{0});
        changed.assign(changedBytes, 0);
        record = std::make_unique<vt::params::ValueRecord>(module, values, changed);
        return *record;
    }
    const vt::params::ModuleDesc& Module() const { return module; }
    std::vector<std::byte> values;
    std::vector<std::uint8_t> changed;

private:
    static Record Blank(const char* name, std::int16_t parent) {
        Record r{};
        std::strncpy(r.name, name, sizeof(r.name) - 1);
        r.parent = parent;
        r.decimalsParam = -1;
        r.list = -1;
        r.unitParam = -1;
        return r;
    }

    std::vector<Record> records;
    std::vector<std::uint16_t> byName;
    std::span<const vt::params::ListDesc* const> lists;
    std::uint32_t valueBytes = 0;
    std::uint32_t changedBytes = 0;
    vt::params::ModuleDesc module{};
    std::unique_ptr<vt::params::ValueRecord> record;
};
