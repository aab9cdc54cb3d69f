// The texts of the alias list document (ALIAS.XML): element and attribute
// names and its namespace.
#pragma once

namespace ZENTCORE::GDXML::NS_ALIAS {

inline constexpr wchar_t AliasListElementName[] = L"aliasList";
inline constexpr wchar_t ClipTableElementName[] = L"clipTable";
inline constexpr wchar_t EditlistTableElementName[] = L"editlistTable";
inline constexpr wchar_t AliasElementName[] = L"alias";

inline constexpr wchar_t XmlnsAttributeName[] = L"xmlns";
inline constexpr wchar_t MidunIdRefAttributeName[] = L"midunIdRef";
inline constexpr wchar_t ClipIdAttributeName[] = L"clipId";
inline constexpr wchar_t EditlistIdAttributeName[] = L"editlistId";
inline constexpr wchar_t UmidAttributeName[] = L"umid";
inline constexpr wchar_t ValueAttributeName[] = L"value";

// The namespace written; the one without version is accepted on reading too.
inline constexpr wchar_t XMLNS[] = L"urn:schemas-glimmerDisc:aliasList:ver.1.00";
inline constexpr wchar_t XMLNS_NO_VER[] = L"urn:schemas-glimmerDisc:aliasList";
// The customary prefix, for a caller that writes the list with one.
inline constexpr wchar_t XMLNS_ABBREV[] = L"al";

} // namespace ZENTCORE::GDXML::NS_ALIAS
