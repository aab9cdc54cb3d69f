// The kinds of disc document: the library error code their readers fail with,
// the word that names them in messages ("unknown error on parsing
// DISCMETA"), and the namespace prefixes their root element binds for
// names of other namespaces, which the document's own names cannot take.
#pragma once

#include "ZentSDK/SDKCommon/SDKException.h"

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

inline constexpr DocumentKind IndexDocument{SDKError::IndexContent, "INDEX", {}};
inline constexpr DocumentKind DiscMetaDocument{SDKError::DiscMetaContent, "DISCMETA", DiscMetaPrefixes};
inline constexpr DocumentKind AliasDocument{SDKError::AliasContent, "ALIAS", {}};
inline constexpr DocumentKind NonRealTimeMetaDocument{SDKError::NrtMetaContent, "NRTMETA", NonRealTimeMetaPrefixes};
inline constexpr DocumentKind SmiDocument{SDKError::SmiContent, "SMI", {}};
inline constexpr DocumentKind MediaProfileDocument{SDKError::MediaProfileContent, "MediaProfile", {}};

} // namespace ZENTCORE::GDXML
