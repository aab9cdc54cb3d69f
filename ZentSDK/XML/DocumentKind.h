// The kinds of disc document: the library error code their readers fail with,
// the word that names them in messages ("unknown error on parsing
// DISCMETA"), and the namespace prefixes their root element binds for
// names of other namespaces, which the document's own names cannot take.
#pragma once

#include <cstdint>
#include <span>

namespace ZENTCORE::GDXML {

struct DocumentKind {
    std::int32_t code;
    char const* word;
    std::span<wchar_t const* const> boundPrefixes;
};

// "lib" for the library's Alias elements; "vorn" for the maker's elements.
inline constexpr wchar_t const* DiscMetaPrefixes[] = {L"lib"};
inline constexpr wchar_t const* NonRealTimeMetaPrefixes[] = {L"vorn", L"lib"};

inline constexpr DocumentKind IndexDocument{-2001, "INDEX", {}};
inline constexpr DocumentKind DiscMetaDocument{-2002, "DISCMETA", DiscMetaPrefixes};
inline constexpr DocumentKind AliasDocument{-2003, "ALIAS", {}};
inline constexpr DocumentKind NonRealTimeMetaDocument{-2006, "NRTMETA", NonRealTimeMetaPrefixes};
inline constexpr DocumentKind SmiDocument{-2013, "SMI", {}};
inline constexpr DocumentKind MediaProfileDocument{-2014, "MediaProfile", {}};

} // namespace ZENTCORE::GDXML
