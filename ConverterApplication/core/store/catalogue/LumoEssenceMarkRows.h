// The clip marks as the catalogue stores them: which of a clip's essence
// marks are kept (the ones a user sees) and a mark's row. The catalogue's
// schema revisions write these rows, so they stand with the catalogue, below
// the clips that show the marks.
#pragma once

#include "Foundation/Value.h"
#include "ObjectAPI/PaldEssenceMark.h"

#include <memory>
#include <optional>
#include <vector>

using PaldEssenceMarks = std::vector<std::shared_ptr<PaldEssenceMark>>;

namespace LumoEssenceMarkUtilities {

inline constexpr int kStatusStart = 2;
inline constexpr int kStatusSpot = 3;

// Sorted by frame, without a leading record-start mark (the first mark
// given, "_RecStart" at frame 0 with status 3) and without clip-transition
// marks; nothing for no marks.
std::optional<PaldEssenceMarks> filterForDisplayableEssenceMarks(PaldEssenceMarks const& marks);

} // namespace LumoEssenceMarkUtilities

// A mark's catalogue row and the mark made again from one.
namespace PaldEssenceMarkDatabaseAdaptor {

Foundation::Dictionary databaseForm(PaldEssenceMark const& mark);
std::shared_ptr<PaldEssenceMark> fromDatabaseForm(Foundation::Dictionary const& row);

} // namespace PaldEssenceMarkDatabaseAdaptor
