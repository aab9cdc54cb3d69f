// The texts of a clip's non-real-time metadata document: its namespaces and
// the names of its elements and attributes, shared by the element classes
// that write them and the reader that compares with them.
#pragma once

#include "ZentSDK/XML/XMLConstants.h"

namespace ZENTCORE::GDXML::NS_NRTMETA {

// The document's namespace in its four versions; a new document is 1.30, a
// read one keeps the version it was read with.
inline constexpr wchar_t const* XMLNS_NO_VER = NonRealTimeMetaNamespace;
// Version 1.00 is the text without a version suffix, so both names stand for one string. The
// reader gives it version code 1, the one code under which it refuses change tables and packet
// tables that hold no entry.
inline constexpr wchar_t const* XMLNS1_00 = XMLNS_NO_VER;
// The reader compares a declared namespace with these texts as a whole: 1.10, 1.20 and 1.30 become
// version codes 2, 3 and 4. A further version needs a text here and a row in the reader's table of
// versions, or its documents are refused.
inline constexpr wchar_t XMLNS1_10[] = L"urn:schemas-glimmerDisc:nonRealTimeMeta:ver.1.10";
inline constexpr wchar_t XMLNS1_20[] = L"urn:schemas-glimmerDisc:nonRealTimeMeta:ver.1.20";
inline constexpr wchar_t XMLNS1_30[] = L"urn:schemas-glimmerDisc:nonRealTimeMeta:ver.1.30";
// The maker's extension (Camera, Gps and their parts), always under "vorn".
inline constexpr wchar_t XMLNS_VORN[] = L"urn:schemas-vorn-com:pro:nrtExtention:2003";
// The prefix is spelled out again in XmlnsVornAttributeName and in the reader's root handler, so a
// change has to be made in all three places.
inline constexpr wchar_t XMLNS_VORN_PREFIX[] = L"vorn";
// The library namespace of "lib:Alias".
inline constexpr wchar_t const* XMLNS_LIB_NO_VER = LibraryNamespace;
// This and the next name are the unversioned text again. The reader tests only that a declared
// library namespace starts with it, and does not compare with the versioned texts.
inline constexpr wchar_t const* XMLNS_LIB = XMLNS_LIB_NO_VER;
inline constexpr wchar_t const* XMLNS_LIB1_00 = XMLNS_LIB_NO_VER;
inline constexpr wchar_t XMLNS_LIB1_10[] = L"urn:schemas-glimmerDisc:lib:ver.1.10";
inline constexpr wchar_t XMLNS_LIB1_20[] = L"urn:schemas-glimmerDisc:lib:ver.1.20";
inline constexpr wchar_t XMLNS_LIB_PREFIX[] = L"lib";

// Elements.
inline constexpr wchar_t NonRealTimeMetaElementName[] = L"NonRealTimeMeta";
// The reader finds an element by these names without prefix or namespace, and with upper and lower
// case distinct. Each name must differ from the others, since the lookup holds one kind for a
// name.
inline constexpr wchar_t TargetMaterialElementName[] = L"TargetMaterial";
inline constexpr wchar_t DurationElementName[] = L"Duration";
inline constexpr wchar_t LtcChangeTableElementName[] = L"LtcChangeTable";
inline constexpr wchar_t LtcChangeElementName[] = L"LtcChange";
inline constexpr wchar_t CreationDateElementName[] = L"CreationDate";
// The element may be missing, while the root's attribute "lastUpdate", which differs only in its
// first letter, is required.
inline constexpr wchar_t LastUpdateElementName[] = L"LastUpdate";
inline constexpr wchar_t TypicalUbitElementName[] = L"TypicalUbit";
inline constexpr wchar_t KeyFrameElementName[] = L"KeyFrame";
inline constexpr wchar_t BodyUmidBasicChangeTableElementName[] = L"BodyUmidBasicChangeTable";
inline constexpr wchar_t BodyUmidBasicChangeElementName[] = L"BodyUmidBasicChange";
inline constexpr wchar_t BodyUmidWhenChangeTableElementName[] = L"BodyUmidWhenChangeTable";
inline constexpr wchar_t BodyUmidWhenChangeElementName[] = L"BodyUmidWhenChange";
inline constexpr wchar_t BodyUmidWhereChangeTableElementName[] = L"BodyUmidWhereChangeTable";
inline constexpr wchar_t BodyUmidWhereChangeElementName[] = L"BodyUmidWhereChange";
inline constexpr wchar_t BodyUmidWhoChangeTableElementName[] = L"BodyUmidWhoChangeTable";
inline constexpr wchar_t BodyUmidWhoChangeElementName[] = L"BodyUmidWhoChange";
inline constexpr wchar_t KlvPacketTableElementName[] = L"KlvPacketTable";
inline constexpr wchar_t KlvPacketElementName[] = L"KlvPacket";
inline constexpr wchar_t VideoFormatElementName[] = L"VideoFormat";
inline constexpr wchar_t VideoRecPortElementName[] = L"VideoRecPort";
inline constexpr wchar_t VideoFrameElementName[] = L"VideoFrame";
inline constexpr wchar_t VideoLayoutElementName[] = L"VideoLayout";
inline constexpr wchar_t PullDownSettingElementName[] = L"PullDownSetting";
inline constexpr wchar_t AudioFormatElementName[] = L"AudioFormat";
inline constexpr wchar_t AudioRecPortElementName[] = L"AudioRecPort";
inline constexpr wchar_t SubStreamElementName[] = L"SubStream";
// The reader's messages put "Vorn" before the names of this element, its parts and Gps: a fault in
// CameraLayout is reported for VornCameraLayout.
inline constexpr wchar_t CameraElementName[] = L"Camera";
inline constexpr wchar_t CameraLayoutElementName[] = L"CameraLayout";
// Lenz belongs inside Camera, Lens directly under the root. The lookup ignores the namespace, so
// the spelling alone tells them apart.
inline constexpr wchar_t LenzElementName[] = L"Lenz";
inline constexpr wchar_t CamDeviceElementName[] = L"CamDevice";
inline constexpr wchar_t CamElementElementName[] = L"CamElement";
inline constexpr wchar_t DeviceElementName[] = L"Device";
inline constexpr wchar_t LensElementName[] = L"Lens";
// Belongs inside Device, as CamElement does inside CamDevice; the reader asks both for hardware
// and software.
inline constexpr wchar_t ElementElementName[] = L"Element";
inline constexpr wchar_t CreatorElementName[] = L"Creator";
inline constexpr wchar_t TitleElementName[] = L"Title";
inline constexpr wchar_t AliasElementName[] = L"Alias";
inline constexpr wchar_t DescriptionElementName[] = L"Description";
inline constexpr wchar_t RecordingModeElementName[] = L"RecordingMode";
inline constexpr wchar_t GpsElementName[] = L"Gps";

// Namespace declarations of the root (and of "lib:Alias" under a prefix).
inline constexpr wchar_t XmlnsAttributeName[] = L"xmlns";
// The reader's root handler compares qualified names with UTF-16 literals of its own, so a change
// to these declaration names does not reach it.
inline constexpr wchar_t XmlnsVornAttributeName[] = L"xmlns:vorn";
inline constexpr wchar_t XmlnsLibAttributeName[] = L"xmlns:lib";

// Attributes.
inline constexpr wchar_t LastUpdateAttributeName[] = L"lastUpdate";
inline constexpr wchar_t UmidRefAttributeName[] = L"umidRef";
inline constexpr wchar_t StatusAttributeName[] = L"status";
// Shared by several elements: Duration, CreationDate, LastUpdate, TypicalUbit and Lenz require it,
// and an LtcChange is refused if its value is empty.
inline constexpr wchar_t ValueAttributeName[] = L"value";
// Required in KeyFrame, and together with status in KlvPacket and in the entries of the change
// tables.
inline constexpr wchar_t FrameCountAttributeName[] = L"frameCount";
inline constexpr wchar_t UsAsciiAttributeName[] = L"usAscii";
// Written with its prefix because the reader matches an Alias's attributes by qualified name; for
// the other elements that go through its make function it uses the local name.
inline constexpr wchar_t XmlLangAttributeName[] = L"xml:lang";
inline constexpr wchar_t NameAttributeName[] = L"name";
inline constexpr wchar_t HardwareAttributeName[] = L"hardware";
inline constexpr wchar_t SoftwareAttributeName[] = L"software";
inline constexpr wchar_t TcFpsAttributeName[] = L"tcFps";
inline constexpr wchar_t HalfStepAttributeName[] = L"halfStep";
inline constexpr wchar_t KeyAttributeName[] = L"key";
inline constexpr wchar_t LengthValueAttributeName[] = L"lengthValue";
inline constexpr wchar_t PortAttributeName[] = L"port";
inline constexpr wchar_t VideoCodecAttributeName[] = L"videoCodec";
inline constexpr wchar_t CaptureFpsAttributeName[] = L"captureFps";
inline constexpr wchar_t RecFpsAttributeName[] = L"recFps";
inline constexpr wchar_t FormatFpsAttributeName[] = L"formatFps";
inline constexpr wchar_t ClipBeginAttributeName[] = L"clipBegin";
inline constexpr wchar_t PixelAttributeName[] = L"pixel";
inline constexpr wchar_t NumOfVerticalLineAttributeName[] = L"numOfVerticalLine";
inline constexpr wchar_t AspectRatioAttributeName[] = L"aspectRatio";
inline constexpr wchar_t PullDownKindAttributeName[] = L"pullDownKind";
inline constexpr wchar_t AFramePhaseAttributeName[] = L"aFramePhase";
inline constexpr wchar_t NumOfChannelAttributeName[] = L"numOfChannel";
inline constexpr wchar_t AudioCodecAttributeName[] = L"audioCodec";
inline constexpr wchar_t TrackDstAttributeName[] = L"trackDst";
inline constexpr wchar_t CodecAttributeName[] = L"codec";
inline constexpr wchar_t ManufacturerAttributeName[] = L"manufacturer";
inline constexpr wchar_t ModelNameAttributeName[] = L"modelName";
inline constexpr wchar_t SerialNoAttributeName[] = L"serialNo";
inline constexpr wchar_t TypeAttributeName[] = L"type";
inline constexpr wchar_t CacheRecAttributeName[] = L"cacheRec";
// With a capital first letter, unlike every other attribute.
inline constexpr wchar_t ImageRevAttributeName[] = L"ImageRev";
// Required in CameraLayout along with pixel and numOfVerticalLine; VideoLayout requires only those
// two.
inline constexpr wchar_t BlackSetUpLevelAttributeName[] = L"blackSetUpLevel";
inline constexpr wchar_t RefAttributeName[] = L"ref";

} // namespace ZENTCORE::GDXML::NS_NRTMETA
