// Small non-real-time metadata documents for the reader's and the manager's
// tests: every element kind with a complete set of attributes, elements
// written around what they hold, and the failure a read ends with.
#pragma once

#include "ZentSDK/TestSupport/XMLFailure.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/NonRealTimeMetaParser.h"

#include <sstream>
#include <string>
#include <vector>

namespace NonRealTimeMetaTests {

// The kinds table keeps a pointer into this string and Mandatory copies it, so it has to stay
// constant and live as long as the program. It has 64 hex digits; one test replaces the last, 1,
// by 2 to tell a second TargetMaterial from the first.
inline std::string const Umid = "060A2B340101010501010D43130000001A2B3C4D5E6F708192A3B4C5D6E7F801";
// The version root() writes unless told otherwise. Under it, as under 1.20 and 1.10, tables may be
// empty.
inline std::string const Ns130 = "urn:schemas-glimmerDisc:nonRealTimeMeta:ver.1.30";
inline std::string const Ns120 = "urn:schemas-glimmerDisc:nonRealTimeMeta:ver.1.20";
inline std::string const Ns110 = "urn:schemas-glimmerDisc:nonRealTimeMeta:ver.1.10";
// Under this namespace an empty table is refused, just as when the root has no xmlns at all. Tests
// also append a tail to it, such as ":ver.1.40", to get a version the reader doesn't know.
inline std::string const NsNoVersion = "urn:schemas-glimmerDisc:nonRealTimeMeta";
// Binds the two prefixes that tags in the kinds table use. Without these declarations a tag such
// as vorn:Camera would not be namespace-well-formed, and the read would end with the parser's
// general error instead of the message under test.
inline std::string const Bindings = "xmlns:vorn=\"urn:schemas-vorn-com:pro:nrtExtention:2003\" "
                                    "xmlns:lib=\"urn:schemas-glimmerDisc:lib\"";

// Holds bare pointers and owns nothing, so whatever they point to must outlive the table: string
// literals, or the constant Umid.
struct Attribute {
    char const* name;
    // Goes between double quotes without escaping, so it must not contain a quote, an ampersand or
    // a less-than sign.
    char const* value;
    // The message when it is missing; null for an optional attribute.
    char const* missing;
};

// One element kind of the document: its tag, how messages name it, its
// parent (an index into Kinds, -1 for the root's children) and a complete
// set of attributes, required ones first in the order they are checked.
struct Kind {
    // Written into the document as it stands, prefix included.
    char const* tag;
    // Differs from the tag for some prefixed kinds: vorn:Camera is VornCamera in messages, while
    // lib:Alias is plain Alias.
    char const* messageName;
    // Each parent stands earlier in the table than its children, so following these indices upward
    // ends at -1.
    int parent;
    // Tests rely on the set being valid as a whole: they spoil one thing at a time and expect
    // exactly that to be reported.
    std::vector<Attribute> attributes;
};

// Built on the first call and shared from then on, so references to its entries stay valid for the
// whole run.
inline std::vector<Kind> const& kinds()
{
    // Positions matter, because children name their parent by number: LtcChange has 2 for
    // LtcChangeTable, PullDownSetting has 21 for VideoLayout, which in turn has 18 for
    // VideoFormat. A new kind goes at the end; put anywhere else, it shifts the later entries and
    // the parent numbers that point at them have to follow.
    static std::vector<Kind> const Kinds = {
        {"TargetMaterial",
         "TargetMaterial",
         -1,
         {{"umidRef", Umid.c_str(), "no umidRef in TargetMaterial"}, {"status", "OK", nullptr}}},
        {"Duration", "Duration", -1, {{"value", "1500", "no value in Duration"}}},
        {"LtcChangeTable",
         "LtcChangeTable",
         -1,
         {{"tcFps", "30", "no tcFps in LtcChangeTable"}, {"halfStep", "false", nullptr}}},
        {"LtcChange",
         "LtcChange",
         2,
         {{"frameCount", "0", "no frameCount in generic change"},
          {"status", "increment", "no status in generic change"},
          {"value", "00000010", "no value in LtcChange"}}},
        {"CreationDate", "CreationDate", -1, {{"value", "2008-03-14T09:00:00Z", "no value in CreationDate"}}},
        {"LastUpdate", "LastUpdate", -1, {{"value", "2008-03-14T09:30:00Z", "no value in LastUpdate"}}},
        {"TypicalUbit", "TypicalUbit", -1, {{"value", "0123456789ABCDEF", "no value in TypicalUbit"}}},
        {"KeyFrame", "KeyFrame", -1, {{"frameCount", "120", "no frameCount in KeyFrame"}}},
        {"BodyUmidBasicChangeTable", "BodyUmidBasicChangeTable", -1, {}},
        {"BodyUmidBasicChange",
         "BodyUmidBasicChange",
         8,
         {{"frameCount", "0", "no frameCount in generic change"},
          {"status", "start", "no status in generic change"},
          {"value", Umid.c_str(), nullptr}}},
        {"BodyUmidWhenChangeTable", "BodyUmidWhenChangeTable", -1, {}},
        {"BodyUmidWhenChange",
         "BodyUmidWhenChange",
         10,
         {{"frameCount", "0", "no frameCount in generic change"},
          {"status", "increment", "no status in generic change"},
          {"value", "0011223344556677", nullptr}}},
        {"BodyUmidWhereChangeTable", "BodyUmidWhereChangeTable", -1, {}},
        {"BodyUmidWhereChange",
         "BodyUmidWhereChange",
         12,
         {{"frameCount", "0", "no frameCount in generic change"},
          {"status", "start", "no status in generic change"},
          {"value", "00112233445566778899AABB", nullptr}}},
        {"BodyUmidWhoChangeTable", "BodyUmidWhoChangeTable", -1, {}},
        {"BodyUmidWhoChange",
         "BodyUmidWhoChange",
         14,
         {{"frameCount", "0", "no frameCount in generic change"},
          {"status", "none", "no status in generic change"},
          {"value", "00112233445566778899AABB", nullptr}}},
        {"KlvPacketTable", "KlvPacketTable", -1, {}},
        {"KlvPacket",
         "KlvPacket",
         16,
         {{"frameCount", "0", "no frameCount in KlvPacket"},
          {"status", "start", "no status in KlvPacket"},
          {"key", "060E2B34010101010101010101010101", nullptr},
          {"lengthValue", "020102", nullptr}}},
        {"VideoFormat", "VideoFormat", -1, {}},
        {"VideoRecPort", "VideoRecPort", 18, {{"port", "SDTI-CP", "no port in VideoRecPort"}}},
        {"VideoFrame",
         "VideoFrame",
         18,
         {{"videoCodec", "MPEG2HD50_1920_1080_422P@HL", "no videoCodec in VideoFrame"},
          {"formatFps", "59.94i", "no formatFps in VideoFrame"},
          {"captureFps", "59.94i", nullptr},
          {"recFps", "29.97", nullptr},
          {"clipBegin", "0", nullptr}}},
        {"VideoLayout",
         "VideoLayout",
         18,
         {{"pixel", "1920", "no pixel in VideoLayout"},
          {"numOfVerticalLine", "1080", "no numOfVerticalLine in VideoLayout"},
          {"aspectRatio", "16:9", nullptr}}},
        {"PullDownSetting",
         "PullDownSetting",
         21,
         {{"pullDownKind", "2-3", "no pullDownKind in PullDownSetting"},
          {"aFramePhase", "00", "no aFramePhase in PullDownSetting"}}},
        {"AudioFormat", "AudioFormat", -1, {{"numOfChannel", "4", "no numOfChannel in AudioFormat"}}},
        {"AudioRecPort",
         "AudioRecPort",
         23,
         {{"port", "SDTI-CP", "no port in AudioRecPort"},
          {"audioCodec", "LPCM24", "no audioCodec in AudioRecPort"},
          {"trackDst", "CH1", "no trackDst in AudioRecPort"}}},
        {"SubStream",
         "SubStream",
         -1,
         {{"codec", "GD-SubStream", "no codec in SubStream"}, {"clipBegin", "0", nullptr}}},
        {"vorn:Camera", "VornCamera", -1, {}},
        {"vorn:CameraLayout",
         "VornCameraLayout",
         26,
         {{"pixel", "1920", "no pixel in VornCameraLayout"},
          {"numOfVerticalLine", "1080", "no numOfVerticalLine in VornCameraLayout"},
          {"blackSetUpLevel", "75", "no blackSetUpLevel in VornCameraLayout"},
          {"ImageRev", "true", nullptr}}},
        {"vorn:Lenz", "VornLenz", 26, {{"value", "Prime 35", "no value in VornLenz"}}},
        {"vorn:CamDevice", "VornCamDevice", 26, {}},
        {"vorn:CamElement",
         "VornCamElement",
         29,
         {{"hardware", "Head", "no hardware in VornCamElement"},
          {"software", "2.10", "no software in VornCamElement"}}},
        {"Device",
         "Device",
         -1,
         {{"manufacturer", "Maker", "no manufacturer in Device"},
          {"modelName", "CAM-1", "no modelName in Device"},
          {"serialNo", "0042", "no serialNo in Device"}}},
        {"Lens", "Lens", -1, {{"modelName", "Zoom 14x", "no modelName in Lens"}}},
        {"Element",
         "Element",
         31,
         {{"hardware", "Body", "no hardware in Element"}, {"software", "1.00", "no software in Element"}}},
        {"Creator", "Creator", -1, {{"name", "A. Operator", "no creatorName in Creator"}}},
        {"Title", "Title", -1, {{"usAscii", "Harbour", "no usAscii in Title"}}},
        {"lib:Alias", "Alias", 35, {{"xml:lang", "fr", nullptr}}},
        {"Description", "Description", -1, {}},
        {"RecordingMode",
         "RecordingMode",
         -1,
         {{"type", "normal", "no type in RecordingMode"}, {"cacheRec", "false", "no cacheRec in RecordingMode"}}},
        {"vorn:Gps", "VornGps", -1, {{"ref", "N35.6 E139.7", "no ref in VornGps"}}},
    };
    return Kinds;
}

// The attributes as they stand in a start tag, without `left` and with
// `extra` at the end.
inline std::string attributeText(std::vector<Attribute> const& attributes, char const* left = nullptr,
                                 std::string const& extra = "")
{
    // Every attribute brings its own leading space, so the result can follow a tag name directly,
    // and an empty set yields an empty string. For Duration this gives a space and value="1500";
    // with `left` set to "value" nothing remains.
    std::string text;
    for (Attribute const& a : attributes)
        if (left == nullptr || std::string(a.name) != left)
            text += std::string(" ") + a.name + "=\"" + a.value + "\"";
    // `extra` is added as it is, so the caller supplies its leading space too.
    return text + extra;
}

// The element of kind `index` around `inside`, with `attributes` in its tag.
inline std::string element(std::size_t index, std::string const& attributes, std::string const& inside = "")
{
    // The tag may carry a prefix that is bound only in root(), so the element is not a document by
    // itself.
    std::string const tag = kinds()[index].tag;
    return "<" + tag + attributes + ">" + inside + "</" + tag + ">";
}

// `inside` in the kind's ancestors below the root, each complete.
inline std::string inAncestors(int parent, std::string inside)
{
    // Wraps from the inside out. For PullDownSetting the walk starts at 21 and puts VideoLayout
    // around `inside`, goes on to 18 and puts VideoFormat around that, then stops at -1. A parent
    // of -1 returns `inside` unchanged.
    for (int up = parent; up >= 0; up = kinds()[up].parent)
        inside = element(static_cast<std::size_t>(up), attributeText(kinds()[up].attributes), inside);
    return inside;
}

// Adds no children of its own, so a document that is meant to read needs Mandatory in `inside`,
// and one that is meant to fail can leave children out.
inline std::string root(std::string const& inside, std::string const& xmlns = Ns130)
{
    // An empty `xmlns` drops the attribute altogether instead of writing it with an empty value,
    // which gives the tests a root that names no namespace.
    std::string const declaration = xmlns.empty() ? "" : " xmlns=\"" + xmlns + "\"";
    return "<NonRealTimeMeta" + declaration + " " + Bindings + " lastUpdate=\"2008-03-14T09:30:00Z\">" + inside +
           "</NonRealTimeMeta>";
}

// The four children every document must have.
inline std::string const Mandatory = "<TargetMaterial umidRef=\"" + Umid +
                                     "\"/><Duration value=\"1500\"/>"
                                     "<LtcChangeTable tcFps=\"25\"><LtcChange frameCount=\"0\" value=\"00000010\" "
                                     "status=\"increment\"/></LtcChangeTable>"
                                     "<CreationDate value=\"2008-03-14T09:00:00Z\"/>";

// A refusal leaves as the parser's exception; callers that expect one run this inside
// contentFailure().
inline std::shared_ptr<ZENTCORE::GDXML::NS_NRTMETA::NonRealTimeMetaElement> read(std::string const& document)
{
    std::istringstream in(document);
    return ZENTCORE::GDXML::NS_NRTMETA::NonRealTimeMetaParser::exec(in);
}

// The fixed start of a refusal's text; content() adds the detail in parentheses.
inline std::string const ContentError = "Error in non-real time metadata content";

// "Error in non-real time metadata content (message)", or what else `action`
// throws; "" for nothing.
inline std::string contentFailure(std::function<void()> const& action)
{
    // Code 0 stands for an action that threw nothing, so success comes back as the empty string.
    SDKFailure const failure = sdkFailure(action);
    if (failure.code == 0)
        return "";
    // Only -2006 leaves the text bare. Any other code is put in front, as in "code -1: text", so a
    // failure of the wrong kind can't equal an expected message even when its wording is the same.
    return (failure.code == -2006 ? "" : "code " + std::to_string(failure.code) + ": ") + failure.text;
}

// Builds what contentFailure() returns for a refusal: "no data in Alias" becomes "Error in
// non-real time metadata content (no data in Alias)".
inline std::string content(std::string const& message)
{
    return ContentError + " (" + message + ")";
}

} // namespace NonRealTimeMetaTests
