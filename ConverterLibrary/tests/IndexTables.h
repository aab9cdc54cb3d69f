// An index table made up by a test: edit unit u's element e lies at
// 1000 + u x 100000 + e x 10000 with `byteCount` bytes, and each edit unit
// has the flags and display offset the test gives it.
#pragma once

#include "ObjectAPI/PaldMXFIndexTable.h"

#include <cstdint>
#include <vector>

class MadeUpIndexTable : public PaldMXFIndexTable {
public:
    long long count = -1;
    long long byteCount = 50020;
    std::vector<std::uint8_t> flags;
    std::vector<std::int8_t> displayOffsets;

    static long long offsetOf(long long editUnit, std::int8_t element)
    {
        return 1000 + editUnit * 100000 + element * 10000;
    }

    long long countOfEditUnit() override { return count; }
    std::int8_t countOfElementPerEditUnit() override { return 6; }
    long long fileOffsetForEditUnit(long long editUnit, std::int8_t element) override
    {
        return offsetOf(editUnit, element);
    }
    long long byteCountForEditUnit(long long, std::int8_t) override { return byteCount; }
    std::uint8_t flagsForEditUnit(long long editUnit) override
    {
        return editUnit < static_cast<long long>(flags.size()) ? flags[static_cast<std::size_t>(editUnit)] : 0;
    }
    std::int8_t displayOffsetForEditUnit(long long editUnit) override
    {
        return editUnit < static_cast<long long>(displayOffsets.size())
                   ? displayOffsets[static_cast<std::size_t>(editUnit)]
                   : 0;
    }
    long long prechargeDecodeIndexForDisplayIndex(long long displayIndex) override { return displayIndex; }
    long long overrunDecodeIndexForDisplayIndex(long long displayIndex) override { return displayIndex; }
};
