// The vocabulary of INDEX.XML, the disc's index of clips and edit lists:
// element and attribute names and the namespace versions.
#pragma once

namespace ZENTCORE::GDXML::NS_INDEX {

inline constexpr wchar_t IndexFileElementName[] = L"indexFile";
inline constexpr wchar_t ClipTableElementName[] = L"clipTable";
inline constexpr wchar_t EditlistTableElementName[] = L"editlistTable";
inline constexpr wchar_t ClipElementName[] = L"clip";
inline constexpr wchar_t EditlistElementName[] = L"editlist";
inline constexpr wchar_t VideoElementName[] = L"video";
inline constexpr wchar_t AudioElementName[] = L"audio";
inline constexpr wchar_t SubStreamElementName[] = L"subStream";
inline constexpr wchar_t MetaElementName[] = L"meta";
inline constexpr wchar_t RtmetaElementName[] = L"rtmeta";
inline constexpr wchar_t PlaylistElementName[] = L"playlist";

inline constexpr wchar_t XmlnsAttributeName[] = L"xmlns";
inline constexpr wchar_t MidunIdAttributeName[] = L"midunId";
inline constexpr wchar_t PathAttributeName[] = L"path";
inline constexpr wchar_t ClipIdAttributeName[] = L"clipId";
inline constexpr wchar_t EditlistIdAttributeName[] = L"editlistId";
inline constexpr wchar_t UmidAttributeName[] = L"umid";
inline constexpr wchar_t FileAttributeName[] = L"file";
inline constexpr wchar_t FpsAttributeName[] = L"fps";
inline constexpr wchar_t DurAttributeName[] = L"dur";
inline constexpr wchar_t ChAttributeName[] = L"ch";
inline constexpr wchar_t AspectRatioAttributeName[] = L"aspectRatio";
inline constexpr wchar_t RefererAttributeName[] = L"referer";
inline constexpr wchar_t PlayableAttributeName[] = L"playable";
inline constexpr wchar_t TypeAttributeName[] = L"type";
inline constexpr wchar_t HeaderAttributeName[] = L"header";
inline constexpr wchar_t ClipBeginAttributeName[] = L"clipBegin";
inline constexpr wchar_t TrackDstAttributeName[] = L"trackDst";
inline constexpr wchar_t VideoCodecAttributeName[] = L"videoCodec";

// Every version the reader takes begins with XMLNS_NO_VER; a tree always
// carries and writes the newest.
inline constexpr wchar_t XMLNS_NO_VER[] = L"urn:schemas-glimmerDisc:index";
inline constexpr wchar_t XMLNS_1_00[] = L"urn:schemas-glimmerDisc:index:ver.1.00";
inline constexpr wchar_t XMLNS_1_10[] = L"urn:schemas-glimmerDisc:index:ver.1.10";
inline constexpr wchar_t XMLNS_1_20[] = L"urn:schemas-glimmerDisc:index:ver.1.20";
inline constexpr wchar_t XMLNS_1_30[] = L"urn:schemas-glimmerDisc:index:ver.1.30";
// The prefix a prefixed document gives its elements.
inline constexpr wchar_t XMLNS_ABBREV[] = L"if";

} // namespace ZENTCORE::GDXML::NS_INDEX
