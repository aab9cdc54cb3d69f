// The fixed primers of D-10, DV and MPEG HD header metadata: their tags in
// order, their labels against the toolkit's, their lifetime, and the primer
// pack the fixed-primer coder writes from them.
#include "FrontEnd/PaldMetadataCoder.h"
#include "Labels/CommonLabels.h"
#include "Labels/StreamLabels.h"
#include "Model/AES3AudioDescriptor.h"
#include "Model/MPEGVideoDescriptor.h"
#include "ReaderTestSupport.h"
#include "TestSupport/Hex.h"
#include "TestSupport/KLVLengthVerifier.h"
#include "TestSupport/KLVRecorder.h"
#include "ZentSDK/Reader/MetadataPreprocessor/ZentMetadataCoder.h"
#include "ZentSDK/Reader/MetadataPreprocessor/ZentPrimers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

using namespace ZENTCORE::NS_ClipReader;

namespace {

using Primer = std::vector<std::pair<unsigned short, KLVKey>>;

// What a primer must hold, written out apart from the code under test. The tags are kept as text
// and turned into numbers by the first tagsOf.
struct Format {
    char const* name;
    PaldEssenceFormat::Enum format;
    // The tags in primer order, a semicolon between sets.
    char const* tags;
    std::size_t size;
    // The length of the pack's value: eight octets of batch header and 18 for each row, so 85 rows
    // give 8 + 85 * 18 = 1538. It has to change together with the size.
    std::size_t packLength;
};

// All three hold the 85 tags of D-10, though not in the same order. DV adds four for 89, and MPEG
// HD adds those four and ten from 0x8000 up for 99. Each piece of a text needs its closing space,
// or the last tag of one piece and the first of the next would be read as one word.
Format const Formats[] = {
    {"D-10", PaldEssenceFormat::D10,
     "3C0A; 3B02 3B05 3B06 3B03 3B09 3B0A 3B0B; 3C09 3C01 3C02 3C04 3C05 3C06; 1901 1902; 2701 3F06 3F07; 4401 4405 "
     "4404 4403; 4801 4804 4B01 4B02 4803; 0201 0202; 1001; 1502 1501 1503; 1201 1101 1102; 4701; 3F0B 3F0C 3F0D "
     "3F05 3F08 3F09 3F0A; 3006 3001 3004; 3215 320C 3203 3202 3216 3205 3204 3206 3207 3208 3209 320A 320B 3217 320E "
     "320D 3210 3211 3213 3214 3212 3201; 3301 3302 3308 3303 330B 3307 3304 3305 3306; 3D03 3D02 3D04 3D07 3D01; "
     "3F01",
     85, 1538},
    {"DV", PaldEssenceFormat::DV,
     "3C0A; 3B02 3B05 3B06 3B03 3B09 3B0A 3B0B; 3C09 3C01 3C02 3C04 3C05 3C06; 1901 1902; 2701; 3F01; 3F05 3F06 3F07 "
     "3F08 3F09 3F0A 3F0B 3F0C 3F0D; 4401 4405 4404 4403; 4801 4804 4B01 4B02 4803; 0201 0202; 1001; 1502 1501 1503; "
     "1201 1101 1102; 4701; 3001 3004 3006; 3201 3202 3203 3204 3205 3206 3207 3208 3209 320A 320B 320C 320D 320E 3210 "
     "3211 3212 3213 3214 3215 3216 3217; 3301 3302 3303 3304 3305 3306 3307 3308 330B; 3D01 3D02 3D03 3D04 3D07; "
     "3D0A 3D09; 3D10 3D11",
     89, 1610},
    {"MPEG HD", PaldEssenceFormat::MPEGHD,
     "3C0A; 3B02 3B05 3B06 3B03 3B09 3B0A 3B0B; 3C09 3C01 3C02 3C04 3C05 3C06; 1901 1902; 2701 3F06 3F07; 4401 4405 "
     "4404 4403; 4801 4804 4B01 4B02 4803; 0201 0202; 1001; 1502 1501 1503; 1201 1101 1102; 4701; 3001 3004; 3F01; "
     "3006; 3215 320C 3203 3202 3216 3205 3204 3206 3207 3208 3209 320A 320B 3217 320E 320D 3210 3211 3213 3214 3212 "
     "3201; 3301 3302 3308 3303 330B 3307 3304 3305 3306; 8000 8001 8002 8003 8004 8005 8006 8007 8008 8009; 3D03 "
     "3D02 3D04 3D07 3D01; 3D0A 3D09; 3D10 3D11; 3F0B 3F0C 3F0D 3F05 3F08 3F09 3F0A",
     99, 1790},
};

std::vector<unsigned short> tagsOf(std::string text)
{
    // The semicolons only help the reader of the table. As spaces they vanish in the extraction
    // below, which skips any run of blanks.
    std::replace(text.begin(), text.end(), ';', ' ');
    std::istringstream words(text);
    std::vector<unsigned short> tags;
    for (std::string word; words >> word;)
        tags.push_back(static_cast<unsigned short>(std::stoul(word, nullptr, 16)));
    return tags;
}

std::vector<unsigned short> tagsOf(Primer const& primer)
{
    std::vector<unsigned short> tags;
    for (auto const& row : primer)
        tags.push_back(row.first);
    return tags;
}

// The rows of a primer whose tags another primer holds.
std::set<std::pair<unsigned short, KLVKey>> rowsWithTagsOf(Primer const& primer, Primer const& other)
{
    // Rows are chosen by tag alone but returned with their labels, so comparing two results also
    // finds a tag that has different labels in the two primers. The set drops the order, which
    // differs between formats.
    std::vector<unsigned short> const tags = tagsOf(other);
    std::set<std::pair<unsigned short, KLVKey>> rows;
    for (auto const& row : primer)
        if (std::find(tags.begin(), tags.end(), row.first) != tags.end())
            rows.insert(row);
    return rows;
}

// The primer pack the fixed-primer coder writes for a format, offered rows of
// its own that it must not use.
std::vector<unsigned char> primerPack(PaldEssenceFormat::Enum format)
{
    VerifiedKLVWriter out;
    MXFMetadataWithOmbraPrimerCoder coder(out.monitor, format);
    coder.startMetadata();
    // Either row would show if it were used: a pack of two rows has the wrong length, and the
    // label given here for 0x8000 is a preface property, not the MPEG one.
    coder.primer({{0x8000, PrefaceVersion}, {0x3C0A, MetadataRootInstanceUID}});
    coder.endMetadata();
    return out.bytes();
}

} // namespace

TEST(ZentPrimers, HoldTheirTagsInOrderEachTagAndLabelOnce)
{
    for (Format const& f : Formats) {
        SCOPED_TRACE(f.name);
        Primer const& primer = getPrimerForEssenceFormat(f.format);
        // Asserted, since a wrong size would make the comparisons below fail as well and hide the
        // cause.
        ASSERT_EQ(primer.size(), f.size);
        EXPECT_EQ(tagsOf(primer), tagsOf(f.tags));
        // Sets drop duplicates, so a tag or a label that occurs twice leaves its set smaller than
        // the primer: 84 instead of 85 for D-10.
        std::set<unsigned short> tags;
        std::set<KLVKey> labels;
        for (auto const& [tag, label] : primer) {
            tags.insert(tag);
            labels.insert(label);
        }
        EXPECT_EQ(tags.size(), f.size);
        EXPECT_EQ(labels.size(), f.size);
    }
    EXPECT_EQ(getPrimerForEssenceFormat(PaldEssenceFormat::D10).front(),
              (std::pair<unsigned short, KLVKey>{0x3C0A, MetadataRootInstanceUID}));
    EXPECT_EQ(getPrimerForEssenceFormat(PaldEssenceFormat::D10).back(),
              (std::pair<unsigned short, KLVKey>{0x3F01, MultipleDescriptorSubDescriptors}));
}

// A row's label is the one the toolkit gives its tag: in the static primer,
// or, for the audio and MPEG descriptor properties it lacks, in the property
// tables of the set factories.
TEST(ZentPrimers, AgreeWithTheToolkitsTags)
{
    auto const& staticKeys = getStaticPrimerKeys();
    PaldMetadataFactory factory;
    // Checked before the tables are asked for, so that a factory without these types ends the test
    // here.
    ASSERT_TRUE(factory.canHandleType(typeid(AES3AudioDescriptor)));
    ASSERT_TRUE(factory.canHandleType(typeid(MPEGVideoDescriptor)));
    PropertyTable const& aes3 = factory.propertiesForType(typeid(AES3AudioDescriptor));
    PropertyTable const& mpeg = factory.propertiesForType(typeid(MPEGVideoDescriptor));
    // The only tags that may be absent from the static primer: four of the audio descriptor and
    // ten of the MPEG descriptor. Another one means that a row has no known source.
    std::set<unsigned short> const byFactory{0x3D0A, 0x3D09, 0x3D10, 0x3D11, 0x8000, 0x8001, 0x8002,
                                             0x8003, 0x8004, 0x8005, 0x8006, 0x8007, 0x8008, 0x8009};
    for (Format const& f : Formats) {
        SCOPED_TRACE(f.name);
        for (auto const& [tag, label] : getPrimerForEssenceFormat(f.format)) {
            auto const fixed = staticKeys.find(tag);
            if (fixed != staticKeys.end()) {
                EXPECT_EQ(fixed->second, label) << std::hex << tag;
                continue;
            }
            EXPECT_EQ(byFactory.count(tag), 1u) << std::hex << tag;
            // Tags from 0x8000 up are looked up in the MPEG table and the 0x3D ones in the audio
            // table. These tables lead from label to tag, the reverse of the static primer, hence
            // the search by label.
            PropertyTable const& table = tag >= 0x8000 ? mpeg : aes3;
            auto const given = table.find(label);
            ASSERT_NE(given, table.end()) << std::hex << tag;
            EXPECT_EQ(given->second, tag) << label;
        }
    }
    // The loop compares the primer with the table and would still hold if both exchanged these two
    // labels. The literal numbers tie each label to its tag.
    EXPECT_EQ(mpeg.at(MPEGVideoDescriptorBitRate), 0x8008);
    EXPECT_EQ(mpeg.at(MPEGVideoDescriptorProfileAndLevel), 0x8009);
}

TEST(ZentPrimers, ShareTheDictionaryRows)
{
    Primer const& d10 = getPrimerForEssenceFormat(PaldEssenceFormat::D10);
    Primer const& dv = getPrimerForEssenceFormat(PaldEssenceFormat::DV);
    Primer const& hd = getPrimerForEssenceFormat(PaldEssenceFormat::MPEGHD);
    std::set<std::pair<unsigned short, KLVKey>> const dictionary(d10.begin(), d10.end());
    EXPECT_EQ(rowsWithTagsOf(dv, d10), dictionary);
    EXPECT_EQ(rowsWithTagsOf(hd, d10), dictionary);
    // Everything in DV is in MPEG HD with the same labels, which leaves 99 - 89 = 10 rows that
    // MPEG HD has alone.
    EXPECT_EQ(rowsWithTagsOf(hd, dv), (std::set<std::pair<unsigned short, KLVKey>>(dv.begin(), dv.end())));
}

TEST(ZentPrimers, AreTheSameObjectsAtEveryCallAndRefuseOtherFormats)
{
    // Addresses are compared, not contents: a caller may keep the reference, and a primer built
    // anew at each call would fail here.
    for (Format const& f : Formats)
        EXPECT_EQ(&getPrimerForEssenceFormat(f.format), &getPrimerForEssenceFormat(f.format)) << f.name;
    // The number of comparisons comes from the label list, so the primer must have at least as
    // many rows as that list.
    EXPECT_TRUE(std::equal(MPEGHDPrimerLabels.begin(), MPEGHDPrimerLabels.end(),
                           getPrimerForEssenceFormat(PaldEssenceFormat::MPEGHD).begin(),
                           [](KLVKey const& label, auto const& row) { return row.second == label; }));

    for (auto const format : {PaldEssenceFormat::Proxy, PaldEssenceFormat::NotSet}) {
        // The refusal carries the number of the format, so the expected text is built from the
        // enumerator.
        std::string const expected = "-1: essence format = " + std::to_string(static_cast<int>(format));
        EXPECT_EQ(sdkRefusal([&] { getPrimerForEssenceFormat(format); }), expected);
        // The coder keeps the format and fails only when the primer is due;
        // nothing of the pack reaches the handler.
        KLVRecorder recorder;
        MXFMetadataWithOmbraPrimerCoder coder(recorder, format);
        coder.startMetadata();
        // A complete set of rows is offered and still refused: the coder does not fall back on the
        // model's primer when it has none for the format.
        EXPECT_EQ(sdkRefusal([&] { coder.primer(getStaticPrimer()); }), expected);
        ASSERT_EQ(recorder.events.size(), 2u);
        EXPECT_EQ(recorder.events[0], "start(true)");
        // A search from the back that may start only at position 0 finds the text only as a
        // prefix, so the argument of the event is left open.
        EXPECT_EQ(recorder.events[1].rfind("lengthForm(", 0), 0u);
    }
}

TEST(ZentPrimers, AreWrittenAsThePrimerPackWhateverTheModelOffers)
{
    for (Format const& f : Formats) {
        SCOPED_TRACE(f.name);
        std::vector<unsigned char> const pack = primerPack(f.format);
        ASSERT_EQ(pack.size(), 20 + f.packLength);
        EXPECT_EQ(KLVKey(pack.data()), PrimerPackKey);
        // The long-form length in four octets: 1538 is 0x0602, which gives 83 00 06 02 for D-10.
        unsigned char const length[] = {0x83, 0x00, static_cast<unsigned char>(f.packLength >> 8),
                                        static_cast<unsigned char>(f.packLength & 0xFF)};
        EXPECT_EQ(hexText(pack.data() + 16, 4), hexText(length, 4));
        std::vector<unsigned char> const header(pack.begin() + 20, pack.begin() + 28);
        // The batch header is two big-endian numbers of four octets, the count of rows and the
        // size of one: 18, for a tag of 2 octets and a label of 16. The count fits in the last
        // octet, as the largest primer has 99 rows.
        EXPECT_EQ(header, (std::vector<unsigned char>{0, 0, 0, static_cast<unsigned char>(f.size), 0, 0, 0, 18}));
        std::vector<unsigned short> tags;
        for (std::size_t item = 0; item < f.size; ++item) {
            // Rows start after the 20 octets of key and length and the 8 of the batch header, so
            // row 0 is at 28 and row 1 at 46.
            unsigned char const* const at = pack.data() + 28 + 18 * item;
            tags.push_back(static_cast<unsigned short>(at[0] << 8 | at[1]));
            EXPECT_EQ(KLVKey(at + 2), getPrimerForEssenceFormat(f.format)[item].second) << item;
        }
        EXPECT_EQ(tags, tagsOf(f.tags));
        EXPECT_EQ(hexText(pack.data() + 28, 18), "3C0A" + hexText(MetadataRootInstanceUID.data(), 16));
        // In MXF, tags from 0x8000 up are the dynamic ones, given out by each file's primer. Only
        // MPEG HD has them here.
        std::size_t const dynamic = std::count_if(tags.begin(), tags.end(), [](unsigned tag) { return tag >= 0x8000; });
        EXPECT_EQ(dynamic, f.format == PaldEssenceFormat::MPEGHD ? 10u : 0u);
    }
    std::vector<unsigned short> const dv = tagsOf(getPrimerForEssenceFormat(PaldEssenceFormat::DV));
    // The rows DV adds to the shared 85 stand together at its end, at 85 to 88.
    EXPECT_EQ(std::vector<unsigned short>(dv.begin() + 85, dv.end()),
              (std::vector<unsigned short>{0x3D0A, 0x3D09, 0x3D10, 0x3D11}));
    std::vector<unsigned short> const hd = tagsOf(getPrimerForEssenceFormat(PaldEssenceFormat::MPEGHD));
    // In MPEG HD the ten dynamic tags are not at the end: 73 rows come before them and 16 after,
    // so they take indexes 73 to 82.
    for (unsigned short k = 0; k < 10; ++k)
        EXPECT_EQ(hd[73 + k], 0x8000 + k);
}
