// The kinds of disc document: the library error code their readers fail with
// and the word that names them in messages ("unknown error on parsing
// DISCMETA").
#pragma once

#include <cstdint>

namespace ZENTCORE::GDXML {

struct DocumentKind {
    std::int32_t code;
    char const* word;
};

inline constexpr DocumentKind IndexDocument{-2001, "INDEX"};
inline constexpr DocumentKind DiscMetaDocument{-2002, "DISCMETA"};
inline constexpr DocumentKind AliasDocument{-2003, "ALIAS"};
inline constexpr DocumentKind NonRealTimeMetaDocument{-2006, "NRTMETA"};
inline constexpr DocumentKind SmiDocument{-2013, "SMI"};
inline constexpr DocumentKind MediaProfileDocument{-2014, "MediaProfile"};

} // namespace ZENTCORE::GDXML
