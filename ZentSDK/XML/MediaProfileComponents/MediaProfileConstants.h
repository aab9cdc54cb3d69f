// The texts of the media profile (MEDIAPRO.XML): its namespace, versions,
// the type of an embedded document, and the names of its elements and
// attributes.
#pragma once

namespace ZENTCORE::GDXML::NS_MEDIAPRO {

// One URI for what is written and what is accepted.
inline constexpr wchar_t XMLNS[] = L"http://xmlns.vorn.com/pro/metadata/mediaprofile";
inline constexpr wchar_t XMLNS_ABBREV[] = L"mp";
inline constexpr wchar_t VERSION[] = L"1.00";
inline constexpr wchar_t VERSION_1_10[] = L"1.10";
// The "type" of a Metadata element that embeds another document.
inline constexpr wchar_t METADATA_TYPE[] = L"text/xml; charset=utf-8";

inline constexpr wchar_t MediaProfileElementName[] = L"MediaProfile";
inline constexpr wchar_t PropertiesElementName[] = L"Properties";
inline constexpr wchar_t SystemElementName[] = L"System";
inline constexpr wchar_t AttachedElementName[] = L"Attached";
inline constexpr wchar_t MetadataElementName[] = L"Metadata";
inline constexpr wchar_t ContentsElementName[] = L"Contents";
inline constexpr wchar_t MaterialElementName[] = L"Material";
inline constexpr wchar_t ComponentElementName[] = L"Component";
inline constexpr wchar_t ProxyElementName[] = L"Proxy";
inline constexpr wchar_t RelevantInfoElementName[] = L"RelevantInfo";

inline constexpr wchar_t XmlnsAttributeName[] = L"xmlns";
inline constexpr wchar_t CreatedAtAttributeName[] = L"createdAt";
inline constexpr wchar_t VersionAttributeName[] = L"version";
inline constexpr wchar_t SystemIdAttributeName[] = L"systemId";
inline constexpr wchar_t SystemKindAttributeName[] = L"systemKind";
inline constexpr wchar_t MediaIdAttributeName[] = L"mediaId";
inline constexpr wchar_t MediaKindAttributeName[] = L"mediaKind";
inline constexpr wchar_t MediaNameAttributeName[] = L"mediaName";
inline constexpr wchar_t TypeAttributeName[] = L"type";
inline constexpr wchar_t UriAttributeName[] = L"uri";
inline constexpr wchar_t TitleAttributeName[] = L"title";
inline constexpr wchar_t VideoTypeAttributeName[] = L"videoType";
inline constexpr wchar_t AudioTypeAttributeName[] = L"audioType";
inline constexpr wchar_t FpsAttributeName[] = L"fps";
inline constexpr wchar_t DurAttributeName[] = L"dur";
inline constexpr wchar_t ChAttributeName[] = L"ch";
inline constexpr wchar_t AspectRatioAttributeName[] = L"aspectRatio";
inline constexpr wchar_t OffsetAttributeName[] = L"offset";
inline constexpr wchar_t UmidAttributeName[] = L"umid";
inline constexpr wchar_t StatusAttributeName[] = L"status";

} // namespace ZENTCORE::GDXML::NS_MEDIAPRO
