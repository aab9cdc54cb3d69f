// The reader of a clip's non-real-time metadata document (the clip's id
// followed by "M01.XML"). A SAX2 filter that builds the element tree as the
// events come, checking the document's shape on the way; every failure is
// SDKException -2006 ("Error in non-real time metadata content").
//
// Elements are known by their local name alone, whatever their prefix or
// namespace; an element of any other name is passed over, its content read
// as if it stood in its place. A known element must stand directly in its
// parent (unknown elements between them aside), in this order of checks:
//   its parent is open            else "<E> element is not a child of <P>"
//   it is not open already        else "nested <E> element"
//   nothing but its ancestors is  else "illegal parent of <E> element"
// with the names of the messages (the maker's elements are "VornCamera",
// "VornLenz", ...). It is then made, its attributes are set from their texts
// (an unknown name fails "unknown attribute: " and the name; namespace
// declarations are passed over), its required attributes are checked, and
// it is attached to its parent before its content comes. Some end tags
// check what the element received (the root its four required children,
// the tables of a document without version their entries, ...).
//
// The root's "xmlns" (or, on a root with a prefix and no "xmlns", the
// declaration of that prefix) names one of the four versions of the
// document; "xmlns:lib" must begin with the library namespace and
// "xmlns:vorn" be the maker's; "lastUpdate" is required, any other attribute
// is passed over.
#pragma once

#include "ZentSDK/XML/NonRealTimeMetaComponents/NonRealTimeMetaElement.h"
#include "ZentSDK/XML/ParserSupport/XString.h"
#include "ZentSDK/XML/XMLParserTools.h"

#include <cstdint>
#include <istream>
#include <memory>

namespace ZENTCORE::GDXML::NS_NRTMETA {

class NonRealTimeMetaParser : public DocumentParser<NonRealTimeMetaElement> {
public:
    // The element kinds of the document, in the order of their open flags.
    enum Kind : unsigned {
        NonRealTimeMetaKind,
        TargetMaterialKind,
        DurationKind,
        LtcChangeTableKind,
        LtcChangeKind,
        CreationDateKind,
        LastUpdateKind,
        TypicalUbitKind,
        KeyFrameKind,
        BodyUmidBasicChangeTableKind,
        BodyUmidBasicChangeKind,
        BodyUmidWhenChangeTableKind,
        BodyUmidWhenChangeKind,
        BodyUmidWhereChangeTableKind,
        BodyUmidWhereChangeKind,
        BodyUmidWhoChangeTableKind,
        BodyUmidWhoChangeKind,
        KlvPacketTableKind,
        KlvPacketKind,
        VideoFormatKind,
        VideoRecPortKind,
        VideoFrameKind,
        VideoLayoutKind,
        PullDownSettingKind,
        AudioFormatKind,
        AudioRecPortKind,
        SubStreamKind,
        VornCameraKind,
        VornCameraLayoutKind,
        VornLenzKind,
        VornCamDeviceKind,
        VornCamElementKind,
        DeviceKind,
        LensKind,
        ElementKind,
        CreatorKind,
        TitleKind,
        AliasKind,
        DescriptionKind,
        RecordingModeKind,
        VornGpsKind,
        NumberOfKinds
    };

    explicit NonRealTimeMetaParser(xercesc::SAX2XMLReader* parent);
    ~NonRealTimeMetaParser() override;

    // The tree of the document `in` holds, never empty; SDKException -2006
    // (or the code an element gives) when it cannot be read.
    static std::shared_ptr<NonRealTimeMetaElement> exec(std::istream& in);

    void startElement(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname,
                      xercesc::Attributes const& attributes) override;
    void endElement(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname) override;
    void characters(XMLCh const* chars, XMLSize_t length) override;

    // True when an element other than the root is open.
    bool getChildElementFlags() const;

private:
    struct KindRow;
    struct KindIndex;
    struct Required;
    static KindRow const Kinds[NumberOfKinds];
    static KindIndex const& kindIndex();

    // The three placement checks, then the kind is open.
    void openKind(Kind kind);
    // A new element of kind `kind`, placed, with its attributes read and its
    // required ones checked.
    template <class E>
    std::shared_ptr<E> make(Kind kind, xercesc::Attributes const& attributes, std::initializer_list<Required> required);
    // An entry of a change table: frameCount and status required.
    template <class E>
    std::shared_ptr<E> makeGenericChange(Kind kind, xercesc::Attributes const& attributes);
    // The text collected since the Alias or Description began, given to it
    // whole; then the check that it has one.
    template <class E>
    void endTextElement(E& element, char const* missing);

    void startNonRealTimeMeta(xercesc::Attributes const& attributes);
    void startTargetMaterial(xercesc::Attributes const& attributes);
    void startDuration(xercesc::Attributes const& attributes);
    void startLtcChangeTable(xercesc::Attributes const& attributes);
    void startLtcChange(xercesc::Attributes const& attributes);
    void startCreationDate(xercesc::Attributes const& attributes);
    void startLastUpdate(xercesc::Attributes const& attributes);
    void startTypicalUbit(xercesc::Attributes const& attributes);
    void startKeyFrame(xercesc::Attributes const& attributes);
    void startBodyUmidBasicChangeTable(xercesc::Attributes const& attributes);
    void startBodyUmidBasicChange(xercesc::Attributes const& attributes);
    void startBodyUmidWhenChangeTable(xercesc::Attributes const& attributes);
    void startBodyUmidWhenChange(xercesc::Attributes const& attributes);
    void startBodyUmidWhereChangeTable(xercesc::Attributes const& attributes);
    void startBodyUmidWhereChange(xercesc::Attributes const& attributes);
    void startBodyUmidWhoChangeTable(xercesc::Attributes const& attributes);
    void startBodyUmidWhoChange(xercesc::Attributes const& attributes);
    void startKlvPacketTable(xercesc::Attributes const& attributes);
    void startKlvPacket(xercesc::Attributes const& attributes);
    void startVideoFormat(xercesc::Attributes const& attributes);
    void startVideoRecPort(xercesc::Attributes const& attributes);
    void startVideoFrame(xercesc::Attributes const& attributes);
    void startVideoLayout(xercesc::Attributes const& attributes);
    void startPullDownSetting(xercesc::Attributes const& attributes);
    void startAudioFormat(xercesc::Attributes const& attributes);
    void startAudioRecPort(xercesc::Attributes const& attributes);
    void startSubStream(xercesc::Attributes const& attributes);
    void startVornCamera(xercesc::Attributes const& attributes);
    void startVornCameraLayout(xercesc::Attributes const& attributes);
    void startVornLenz(xercesc::Attributes const& attributes);
    void startVornCamDevice(xercesc::Attributes const& attributes);
    void startVornCamElement(xercesc::Attributes const& attributes);
    void startDevice(xercesc::Attributes const& attributes);
    void startLens(xercesc::Attributes const& attributes);
    void startElementElement(xercesc::Attributes const& attributes);
    void startCreator(xercesc::Attributes const& attributes);
    void startTitle(xercesc::Attributes const& attributes);
    void startAlias(xercesc::Attributes const& attributes);
    void startDescription(xercesc::Attributes const& attributes);
    void startRecordingMode(xercesc::Attributes const& attributes);
    void startVornGps(xercesc::Attributes const& attributes);

    void endNonRealTimeMeta();
    void endLtcChangeTable();
    void endBodyUmidBasicChangeTable();
    void endBodyUmidWhenChangeTable();
    void endBodyUmidWhereChangeTable();
    void endBodyUmidWhoChangeTable();
    void endKlvPacketTable();
    void endVideoFormat();
    void endAudioFormat();
    void endVornCamera();
    void endAlias();
    void endDescription();

    // 1: no version (the namespace without suffix, or no "xmlns"); 2: 1.10;
    // 3: 1.20; 4: 1.30. Only a document without version must fill its tables.
    std::int32_t versionCode_ = 1;
    // One bit per kind.
    std::uint64_t open_ = 0;
    // The root's qualified name, for the declaration of its prefix.
    XMLCh const* rootQName_ = nullptr;

    // The last element begun of each kind that has children or an end check.
    std::shared_ptr<LtcChangeTableElement> ltcChangeTable_;
    std::shared_ptr<BodyUmidBasicChangeTableElement> bodyUmidBasicChangeTable_;
    std::shared_ptr<BodyUmidWhenChangeTableElement> bodyUmidWhenChangeTable_;
    std::shared_ptr<BodyUmidWhereChangeTableElement> bodyUmidWhereChangeTable_;
    std::shared_ptr<BodyUmidWhoChangeTableElement> bodyUmidWhoChangeTable_;
    std::shared_ptr<KlvPacketTableElement> klvPacketTable_;
    std::shared_ptr<VideoFormatElement> videoFormat_;
    std::shared_ptr<VideoLayoutElement> videoLayout_;
    std::shared_ptr<AudioFormatElement> audioFormat_;
    std::shared_ptr<VornCameraElement> vornCamera_;
    std::shared_ptr<VornCamDeviceElement> vornCamDevice_;
    std::shared_ptr<DeviceElement> device_;
    std::shared_ptr<TitleElement> title_;
    std::shared_ptr<AliasElement> alias_;
    std::shared_ptr<DescriptionElement> description_;

    // The text of the open Alias or Description, in the reader's 16-bit
    // units; converted once, at its end tag.
    xercesc_x::xstring text_;
    bool textDelivered_ = false;
};

} // namespace ZENTCORE::GDXML::NS_NRTMETA
