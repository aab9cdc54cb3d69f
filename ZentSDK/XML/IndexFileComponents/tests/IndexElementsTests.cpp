// The elements of INDEX.XML built in memory: what each writes, in which
// order, and what its setters and table operations refuse.
#include "ZentSDK/TestSupport/XMLFailure.h"
#include "ZentSDK/XML/GenericXMLManager.h"
#include "ZentSDK/XML/IndexFileComponents/IndexFileElement.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace ZENTCORE::GDXML;
using namespace ZENTCORE::GDXML::NS_INDEX;

namespace {

// 44 digits, the form in which a umid attribute is written. The full form has 64, with the 20
// digits 060A2B34010101050101 in front.
constexpr wchar_t ShortUmid[] = L"0D2313000000FA70449406C9203180E3491AB99A973E";
constexpr char Prolog[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// The element written on its own, as the root of a document.
std::string written(GenericXMLElement& element, wchar_t const* prefix = nullptr)
{
    std::ostringstream out;
    writeDocument(out, &element, prefix, IndexDocument);
    // Cuts off the prolog so that expectations begin at the element's own tag. sizeof counts the
    // terminating null of the array, hence the minus one.
    return out.str().substr(sizeof Prolog - 1);
}

// What writing the element fails with.
std::string writingFailure(GenericXMLElement& element)
{
    return sdkFailure([&] { written(element); }).text;
}

// Sets umid, file and type and leaves everything else at its default. That is enough to write a
// video or sub-stream; an audio element still needs a trackDst before it can be written.
template <class Essence>
std::shared_ptr<Essence> essence(wchar_t const* file, wchar_t const* type)
{
    auto const element = std::make_shared<Essence>();
    element->setUmidFromShortString(ShortUmid);
    element->setFile(std::wstring(file));
    element->setType(std::wstring(type));
    return element;
}

// A clip with nothing but its id, which is all a table needs to store it.
std::shared_ptr<ClipElement> clip(wchar_t const* id)
{
    auto const element = std::make_shared<ClipElement>();
    element->setId(std::wstring(id));
    return element;
}

} // namespace

// The children are set as meta, rtmeta, subStream, audio, video and are expected as video, audio,
// subStream, meta, rtmeta, so the written order cannot come from the order of the calls.
TEST(IndexElements, AClipWritesItsAttributesAndChildrenInOrder)
{
    auto const c = clip(L"C0001");
    c->setUmidFromShortString(ShortUmid);
    c->setFile(std::wstring(L"C0001C01.SMI"));
    c->setFps(NS_FPS::FPS_59_94I);
    // Inserted out of order on purpose: the referers are kept as a sorted set, so the attribute
    // reads "C0001 C0003".
    c->insertReferer(L"C0003");
    c->insertReferer(L"C0001");
    c->push_backMeta(std::make_shared<MetaElement>());
    // getMeta hands out the element the clip holds, so values set through it after the push still
    // reach the written document.
    c->getMeta(0)->setFile(std::wstring(L"C0001M01.XML"));
    c->getMeta(0)->setType(NS_METAKIND::METAKIND_GD_META);
    c->setRtmeta(std::make_shared<RtmetaElement>());
    c->getRtmeta()->setFile(std::wstring(L"C0001R01.BIM"));
    c->getRtmeta()->setType(std::wstring(L"basic"));
    c->getRtmeta()->setHeader(std::wstring(L"512"));
    c->setSubStream(essence<SubStreamElement>(L"C0001S01.MXF", L"GD-SubStream"));
    c->push_backAudio(essence<AudioElement>(L"C0001A01.MXF", L"LPCM16"));
    // The number becomes the channel name: 2 is written as CH2. Without this call writing the
    // audio element would fail.
    c->getAudio(0)->setTrackDst(2);
    c->setVideo(essence<VideoElement>(L"C0001V01.MXF", L"Mivo50"));

    // Only umid, file and type set: header and clipBegin of the video are
    // 0, the sub-stream has no clipBegin; no aspect ratio; playable always.
    EXPECT_EQ(written(*c, L"if"),
              "<if:clip clipId=\"C0001\" umid=\"0D2313000000FA70449406C9203180E3491AB99A973E\" file=\"C0001C01.SMI\" "
              "fps=\"59.94i\" dur=\"0\" ch=\"0\" referer=\"C0001 C0003\" playable=\"true\">\n"
              "\t<if:video umid=\"0D2313000000FA70449406C9203180E3491AB99A973E\" file=\"C0001V01.MXF\" "
              "type=\"Mivo50\" header=\"0\" clipBegin=\"0\"/>\n"
              "\t<if:audio umid=\"0D2313000000FA70449406C9203180E3491AB99A973E\" file=\"C0001A01.MXF\" "
              "type=\"LPCM16\" header=\"0\" trackDst=\"CH2\"/>\n"
              "\t<if:subStream umid=\"0D2313000000FA70449406C9203180E3491AB99A973E\" file=\"C0001S01.MXF\" "
              "type=\"GD-SubStream\" header=\"0\"/>\n"
              "\t<if:meta file=\"C0001M01.XML\" type=\"GD-Meta\"/>\n"
              "\t<if:rtmeta file=\"C0001R01.BIM\" type=\"basic\" header=\"512\"/>\n"
              "</if:clip>\n");

    // Second pass over the same clip: an aspect ratio appears, the emptied referer list drops its
    // attribute, and playable is written for false as well. With all children cleared the clip
    // still has a start and an end tag, unlike a table without entries, which becomes one
    // empty-element tag.
    c->setAspectRatio(std::wstring(L"4:3"));
    c->clearReferers();
    c->setPlayable(false);
    c->clearVideo();
    c->clearAudio();
    c->clearSubStream();
    c->clearMeta();
    c->clearRtmeta();
    EXPECT_EQ(written(*c), "<clip clipId=\"C0001\" umid=\"0D2313000000FA70449406C9203180E3491AB99A973E\" "
                           "file=\"C0001C01.SMI\" fps=\"59.94i\" dur=\"0\" ch=\"0\" aspectRatio=\"4:3\" "
                           "playable=\"false\">\n</clip>\n");
}

TEST(IndexElements, AnEditListWritesItsListsWhenTheyAreNotEmpty)
{
    EditlistElement e;
    e.setId(std::wstring(L"E0001"));
    // Given in the full 64-digit form, 20 digits of prefix and 44 of ShortUmid; the attribute
    // below carries the last 44 only.
    e.setUmid(std::wstring(L"060A2B34010101050101") + ShortUmid);
    e.setFile(std::wstring(L"E0001E01.SMI"));
    // The pair is reduced to a ratio: 1920 and 1080 share the factor 120, which gives 16:9.
    e.setAspectRatio(std::pair<std::int32_t, std::int32_t>(1920, 1080));
    // With both lists still empty, neither fps nor videoCodec is written, while dur and ch appear
    // with their default 0.
    EXPECT_EQ(written(e), "<editlist editlistId=\"E0001\" umid=\"0D2313000000FA70449406C9203180E3491AB99A973E\" "
                          "file=\"E0001E01.SMI\" dur=\"0\" ch=\"0\" aspectRatio=\"16:9\">\n</editlist>\n");

    // One string may carry several values; the blank separates them and both are appended in the
    // order given.
    e.push_backFpsValues(std::wstring(L"29.97p 59.94i"));
    e.push_backVideoCodec(NS_VIDEOCODEC::VIDEOCODEC_MIVO50);
    e.push_backVideoCodec(VideoCodecType()); // not set: not written
    e.push_backVideoCodec(std::wstring(L"DV25DATA_411"));
    e.setPlaylist(std::make_shared<PlaylistElement>());
    e.getPlaylist()->setFile(std::wstring(L"E0001P01.SMI"));
    // Three codecs were pushed but two are written: the value that is not set leaves no gap or
    // extra blank between its neighbours.
    EXPECT_EQ(written(e), "<editlist editlistId=\"E0001\" umid=\"0D2313000000FA70449406C9203180E3491AB99A973E\" "
                          "file=\"E0001E01.SMI\" fps=\"29.97p 59.94i\" dur=\"0\" ch=\"0\" aspectRatio=\"16:9\" "
                          "videoCodec=\"Mivo50 DV25DATA_411\">\n"
                          "\t<playlist file=\"E0001P01.SMI\"/>\n"
                          "</editlist>\n");

    // An edit list without an aspect ratio (which the reader accepts) is
    // written without one.
    e.clearAspectRatio();
    EXPECT_EQ(written(e), "<editlist editlistId=\"E0001\" umid=\"0D2313000000FA70449406C9203180E3491AB99A973E\" "
                          "file=\"E0001E01.SMI\" fps=\"29.97p 59.94i\" dur=\"0\" ch=\"0\" "
                          "videoCodec=\"Mivo50 DV25DATA_411\">\n"
                          "\t<playlist file=\"E0001P01.SMI\"/>\n"
                          "</editlist>\n");
}

TEST(IndexElements, RequiredValuesThatAreNotSetFailTheWriting)
{
    // Each element lacks at least one required value. This one has file and type but no header,
    // and the audio element below has everything except its trackDst, so a missing value is
    // noticed even when the others are present.
    RtmetaElement rtmeta;
    rtmeta.setFile(std::wstring(L"C0001R01.BIM"));
    rtmeta.setType(NS_RTMETAKIND::RTMETAKIND_BASIC);
    AudioElement audio;
    audio.setUmidFromShortString(ShortUmid);
    audio.setFile(std::wstring(L"C0001A01.MXF"));
    audio.setType(NS_AUDIOCODEC::AUDIOCODEC_LPCM24);
    VideoElement video; // no UMID
    ClipTableElement table; // no path
    IndexFileElement root;  // no Midun id
    // The list type is spelled out because the five addresses have five different pointer types,
    // from which no common element type would be deduced.
    for (GenericXMLElement* element : std::initializer_list<GenericXMLElement*>{&rtmeta, &audio, &video, &table, &root})
        EXPECT_EQ(writingFailure(*element), "Internal ZentSDK error (value is not set)");
}

TEST(IndexElements, SettersRefuseWhatTheDocumentCannotHold)
{
    ClipElement c;
    AudioElement audio;
    EditlistElement e;
    // Gives the list one value, so that the check at the end can tell an unchanged list from one
    // that a refused call emptied or extended.
    e.push_backFps(NS_FPS::FPS_25P);
    // An empty failure means that the action must go through without throwing. The actions capture
    // by reference and share the three elements above, so any change a refused call left behind
    // shows up in the checks after the loop.
    struct Row {
        char const* name;
        std::function<void()> action;
        char const* failure;
    } const rows[] = {
        {"insertReferer C0000", [&] { c.insertReferer(L"C0000"); }, "invalid parameter"},
        {"insertReferer X0001", [&] { c.insertReferer(L"X0001"); }, "invalid parameter"},
        {"insertReferers with one bad id", [&] { c.insertReferers(L"E0005 C1"); }, "invalid parameter"},
        {"eraseReferer of no id", [&] { c.eraseReferer(L"C00001"); }, "invalid parameter"},
        {"setPlayable True", [&] { c.setPlayable(std::wstring(L"True")); }, "invalid parameter"},
        {"setTrackDst 9", [&] { audio.setTrackDst(9); }, "invalid parameter"},
        {"setTrackDst 0", [&] { audio.setTrackDst(0); }, "invalid parameter"},
        {"setId E0000", [&] { c.setId(std::wstring(L"E0000")); }, "invalid id"},
        {"setUmidFromShortString of 64 digits",
         [&] { c.setUmidFromShortString(L"060A2B34010101050101" + std::wstring(ShortUmid)); },
         "invalid string length"},
        {"setUmid of 43 digits", [&] { c.setUmid(std::wstring(ShortUmid).substr(1)); }, "invalid string length"},
        {"push_backFpsValues with one bad word", [&] { e.push_backFpsValues(std::wstring(L"50i 25P")); },
         "invalid string"},
        {"eraseFps of a bad word", [&] { e.eraseFps(std::wstring(L"25 p")); }, "invalid string"},
        {"getMeta past the count", [&] { EXPECT_EQ(c.getMeta(0), nullptr); }, ""},
        {"getAudio past the count", [&] { EXPECT_EQ(c.getAudio(0), nullptr); }, ""},
    };
    for (Row const& row : rows)
        EXPECT_EQ(xmlFailure(row.action), row.failure) << row.name;
    // Nothing refused changed anything.
    EXPECT_EQ(c.getNumberOfReferers(), 0u);
    // Still the default of a new clip: the refused "True" did not change it, since the words are
    // matched with their case.
    EXPECT_TRUE(c.isPlayable());
    EXPECT_TRUE(audio.isTrackDstEmpty());
    EXPECT_TRUE(c.isIdEmpty());
    EXPECT_TRUE(c.isUmidEmpty());
    // "50i 25P" starts with a good word, yet 50i was not added: one bad word refuses the whole
    // string. The same holds for "E0005 C1", which left no referer E0005.
    EXPECT_EQ(e.getFpsValuesAsString(), L"25p");
}

TEST(IndexElements, ReferersPlayableAspectRatiosAndValueLists)
{
    ClipElement c;
    // Two blanks and a tab both separate ids, and the second C0001 vanishes in the set, which
    // leaves C0001 and E0002.
    c.insertReferers(L"C0001  E0002\tC0001");
    EXPECT_EQ(c.getReferers(), (std::set<std::wstring>{L"C0001", L"E0002"}));
    // An empty id is accepted and does nothing, for inserting as for erasing, unlike a malformed
    // id, which throws.
    c.insertReferer(L"");
    c.eraseReferer(L"");
    c.eraseReferer(L"C0001");
    EXPECT_EQ(c.getReferers(), std::set<std::wstring>{L"E0002"});

    c.setPlayable(std::wstring(L"false"));
    // An empty string leaves the value as it was. It is false at this point, so a reset to the
    // default true would be noticed.
    c.setPlayable(std::wstring());
    EXPECT_FALSE(c.isPlayable());
    c.setPlayable(std::wstring(L"true"));
    EXPECT_TRUE(c.isPlayable());

    using Pair = std::pair<std::int32_t, std::int32_t>;
    // 1920:1080 divided by 120 is 16:9, 720:540 by 180 and 1440:1080 by 360 are 4:3. 720:480
    // reduces to 3:2, which is neither of the two, and reads as "mixed".
    for (auto const& [ratio, text] : {std::pair{Pair{1920, 1080}, L"16:9"}, std::pair{Pair{720, 540}, L"4:3"},
                                      std::pair{Pair{720, 480}, L"mixed"}, std::pair{Pair{1440, 1080}, L"4:3"}}) {
        c.setAspectRatio(ratio);
        EXPECT_EQ(c.getAspectRatioAsString(), text);
    }

    AudioElement audio;
    audio.setTrackDst(3);
    EXPECT_EQ(audio.getTrackDstAsString(), L"CH3");

    EditlistElement e;
    e.push_backFpsValues(std::vector<FpsType>{NS_FPS::FPS_25P, NS_FPS::FPS_50I, NS_FPS::FPS_25P});
    // Erases the first match only: 25p 50i 25p becomes 50i 25p.
    e.eraseFps(NS_FPS::FPS_25P);
    EXPECT_EQ(e.getFpsValuesAsString(), L"50i 25p");
    // A valid rate that the list does not hold is ignored, whereas a word that is no rate throws.
    e.eraseFps(std::wstring(L"24p"));
    e.eraseFps(FpsType(NS_FPS::FPS_50I));
    EXPECT_EQ(e.getFpsValuesAsString(), L"25p");
    e.clearFpsValues();
    EXPECT_EQ(e.getNumberOfFpsValues(), 0u);
}

TEST(IndexElements, TablesKeepTheirEntriesByIdInTheOrderAdded)
{
    ClipTableElement table;
    table.setPath(L"/CLPR/");
    auto const second = clip(L"C0002");
    table.push_backClip(second);
    table.push_backClip(clip(L"C0001"));
    // A different object under an id already present. It replaces the first C0002 and takes the
    // last place, so the order goes from C0002, C0001 to C0001, C0002.
    auto const again = clip(L"C0002");
    table.push_backClip(again);
    EXPECT_EQ(table.getClipIdArray(), (std::vector<std::wstring>{L"C0001", L"C0002"}));
    EXPECT_EQ(table.getClip(L"C0002"), again);
    EXPECT_EQ(table.getClipId(1), L"C0002");
    // Two entries have the indexes 0 and 1, so 2 is the first one past the end.
    EXPECT_EQ(xmlFailure([&] { table.getClipId(2); }), "invalid parameter");
    EXPECT_EQ(xmlFailure([&] { table.getId(2); }), "invalid parameter");

    // Nothing changes for what the table does not hold, an entry without id
    // or an empty pointer.
    table.eraseClip(L"C0404");
    table.eraseClip(std::shared_ptr<ClipElement>());
    EXPECT_EQ(xmlFailure([&] { table.push_backClip(std::make_shared<ClipElement>()); }), "value is not set");
    EXPECT_EQ(xmlFailure([&] { table.push_backClip(nullptr); }), "invalid parameter");
    EXPECT_EQ(table.getNumberOfClips(), 2u);
    EXPECT_EQ(table.getClip(L"C0404"), nullptr);

    // An entry of the other class is held but is no clip.
    auto const editlist = std::make_shared<EditlistElement>();
    editlist->setId(std::wstring(L"E0001"));
    // Goes through the untyped call, since push_backClip takes clips only. testClip then asks just
    // for the id and says true, while getClip also casts to the clip class and comes back empty.
    table.push_backMaterial(editlist);
    EXPECT_TRUE(table.testClip(L"E0001"));
    EXPECT_EQ(table.getClip(L"E0001"), nullptr);
    table.eraseMaterial(editlist);
    table.eraseClip(second); // by its id: erases the clip stored under C0002
    EXPECT_EQ(table.getClipIdArray(), std::vector<std::wstring>{L"C0001"});
    // In an empty table even index 0 is past the end.
    EXPECT_EQ(xmlFailure([&] { EditlistTableElement().getEditlistId(0); }), "invalid parameter");
}

TEST(IndexElements, TheRootWritesItsNamespaceAndTables)
{
    IndexFileElement root;
    EXPECT_EQ(root.getXmlns(), L"urn:schemas-glimmerDisc:index:ver.1.30");
    EXPECT_EQ(root.getAbbreviatedXmlns(), L"if");
    root.setMidunId(std::wstring(L"A1B2C3D4E5F60718293A4B5C6D7E8F90"));
    // No tables have been created yet, so the root has no children and is written as a bare start
    // and end tag.
    EXPECT_EQ(written(root), "<indexFile xmlns=\"urn:schemas-glimmerDisc:index:ver.1.30\" "
                             "midunId=\"A1B2C3D4E5F60718293A4B5C6D7E8F90\">\n</indexFile>\n");
    root.createChildElements();
    root.getClipTable()->setPath(L"/CLPR/");
    root.getEditlistTable()->setPath(L"/EDTR/");
    root.getClipTable()->push_backClip(clip(L"C0001"));
    auto const first = root.getClipTable();
    // A second call puts new tables in place of the old ones, so the clip added above is gone with
    // its table.
    root.createChildElements();
    EXPECT_NE(root.getClipTable(), first);
    EXPECT_EQ(root.getClipTable()->getNumberOfClips(), 0u);
}
