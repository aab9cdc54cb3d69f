// What the record operations of the catalogue share: a row expected at most
// once, values in the text form the catalogue has always stored, the
// transaction an operation may open for itself, and the archives of blobs.
#pragma once

#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"

#include <cstdint>
#include <string>

namespace LumoDatabaseRecords {

// Nothing for no row; more than one raises the message (formatted with
// the id).
std::optional<LumoDatabaseRow> singleRow(LumoDatabaseRows rows, char const* tooMany, std::int64_t id);
std::optional<LumoDatabaseRow> firstRow(LumoDatabaseRows rows);
// NULL stays NULL; everything else is bound as the text a quoted literal
// held (numbers in decimal), so that each column's affinity stores what it
// always stored.
Foundation::Value textValue(Foundation::Value const& value);
// "A=?, B=?" over the keys, with their text values appended to `values`.
std::string assignments(Foundation::Dictionary const& entries, char const* separator,
                        std::vector<Foundation::Value>& values);
std::string lowercased(std::string text);
// The integer of the row's column; 0 when absent.
std::int64_t integerAt(LumoDatabaseRow const& row, char const* column);

// Runs the operation inside a transaction when asked: rolled back and
// raised again when it raises.
template <class Operation>
void guarded(LumoDatabase& database, bool useTransaction, Operation&& operation)
{
    if (!useTransaction) {
        operation();
        return;
    }
    database.beginExclusiveTransaction();
    try {
        operation();
    } catch (...) {
        database.rollbackTransaction();
        throw;
    }
    database.commitTransaction();
}

} // namespace LumoDatabaseRecords
