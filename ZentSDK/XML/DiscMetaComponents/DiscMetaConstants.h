// The texts of the disc metadata document (DISCMETA.XML): its namespaces and
// the names of its elements and attributes.
#pragma once

#include "ZentSDK/XML/XMLConstants.h"

namespace ZENTCORE::GDXML::NS_DISCMETA {

// The namespace written; the one without version is accepted on reading too.
inline constexpr wchar_t XMLNS[] = L"urn:schemas-glimmerDisc:discMeta:ver.1.00";
inline constexpr wchar_t XMLNS_NO_VER[] = L"urn:schemas-glimmerDisc:discMeta";
// The customary prefix, under which the media profile embeds the document.
inline constexpr wchar_t XMLNS_ABBREV[] = L"dm";
// The library namespace of the titles' Alias elements, always "lib".
inline constexpr auto const& XMLNS_LIB = LibraryNamespace;
inline constexpr wchar_t LibPrefix[] = L"lib";

inline constexpr wchar_t DiscMetaElementName[] = L"DiscMeta";
inline constexpr wchar_t MidunIdRefElementName[] = L"MidunIdRef";
inline constexpr wchar_t InitializedDateElementName[] = L"InitializedDate";
inline constexpr wchar_t MainTitleElementName[] = L"MainTitle";
inline constexpr wchar_t SubTitleElementName[] = L"SubTitle";
inline constexpr wchar_t AliasElementName[] = L"Alias";
inline constexpr wchar_t DiscKeyFrameElementName[] = L"DiscKeyFrame";
inline constexpr wchar_t UserSpecificDateElementName[] = L"UserSpecificDate";
inline constexpr wchar_t UserDiscIdElementName[] = L"UserDiscId";
inline constexpr wchar_t DescriptionElementName[] = L"Description";

inline constexpr wchar_t XmlnsAttributeName[] = L"xmlns";
inline constexpr wchar_t XmlnsLibAttributeName[] = L"xmlns:lib";
inline constexpr wchar_t ValueAttributeName[] = L"value";
inline constexpr wchar_t UsAsciiAttributeName[] = L"usAscii";
inline constexpr wchar_t XmlLangAttributeName[] = L"xml:lang";
inline constexpr wchar_t ClipIdAttributeName[] = L"clipId";
inline constexpr wchar_t FrameCountAttributeName[] = L"frameCount";
inline constexpr wchar_t TypeAttributeName[] = L"type";

} // namespace ZENTCORE::GDXML::NS_DISCMETA
