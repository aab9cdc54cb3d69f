// The master-metadata record, the essence-container choice and the look-ups
// from record values to model values, one table of arguments and outcomes
// (values or failure texts) per function.
#include "FrontEnd/PaldEssenceContainers.h"
#include "FrontEnd/PaldMasterMetadata.h"
#include "FrontEnd/PaldUserMetadata.h"
#include "KLV/Assertion.h"
#include "TestSupport/Hex.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Format = PaldEssenceFormat::Enum;
// Short names keep a table row on one line. The values 0 to 3 of these formats also appear as text
// in the table of getEssenceFormat.
constexpr Format D10 = PaldEssenceFormat::D10;
constexpr Format DV = PaldEssenceFormat::DV;
constexpr Format HD = PaldEssenceFormat::MPEGHD;
constexpr Format Proxy = PaldEssenceFormat::Proxy;
constexpr Format NotSet = PaldEssenceFormat::NotSet;
// Four and Five are cast from plain numbers, outside the values 0 to 3 that the look-ups return
// for the formats. They show what each look-up does with a format it has no case for.
constexpr Format Four = static_cast<Format>(4);
constexpr Format Five = static_cast<Format>(5);

// Octets as dotted upper-case hexadecimal, the form labels are written in.
std::string dotted(unsigned char const* bytes, std::size_t count)
{
    static char const digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        // The dot goes before every octet but the first, so there is none at the end and no octets
        // give an empty text.
        if (i != 0)
            text += '.';
        // High half first: 0x5A gives digit 5 from the shift and digit A from the mask.
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

// The show overloads turn each result type of the look-ups into text, so that one table column can
// hold values and failure texts alike. A look-up with a new result type needs its own overload
// here.
std::string show(KLVKey const& key)
{
    return toString(key);
}
std::string show(std::vector<KLVKey> const& keys)
{
    std::string text;
    // The separator is chosen by whether text is still empty, so one key stands alone and two are
    // joined as "key ; key". The list tests spell out the same separator.
    for (KLVKey const& key : keys)
        text += (text.empty() ? "" : " ; ") + toString(key);
    return text;
}
std::string show(KLVKeyMask const& mask)
{
    // The key comes first and its sixteen mask octets after the slash, the form of the sound
    // column in the element key table.
    return toString(mask.key) + " / " + dotted(mask.mask.data(), 16);
}
std::string show(std::vector<unsigned char> const& bytes)
{
    return dotted(bytes.data(), bytes.size());
}
std::string show(std::vector<std::int32_t> const& values)
{
    std::string text;
    for (std::int32_t value : values)
        text += (text.empty() ? "" : ",") + std::to_string(value);
    return text;
}
std::string show(std::pair<std::uint32_t, std::uint32_t> const& pair)
{
    return std::to_string(pair.first) + "," + std::to_string(pair.second);
}
std::string show(std::uint32_t value)
{
    return std::to_string(value);
}
std::string show(Format format)
{
    // The enum has its own overload, an exact match, and prints its number. The cast to int
    // settles which to_string is meant.
    return std::to_string(static_cast<int>(format));
}

// The value a call returns as text, or the text of its contract failure.
template <class Call>
std::string outcome(Call call)
{
    // Only contract failures become text. Any other exception leaves the function and fails the
    // test instead of being compared with a table cell.
    try {
        // The overload follows from the call's return type. Built-in types such as std::uint32_t
        // bring no argument-dependent look-up, so the overloads must be declared above this
        // template.
        return show(call());
    } catch (util::assertion_failure const& failure) {
        return failure.what();
    }
}

// What a broken check says: a refusal's sentence, or the condition.
std::string failure(char const* condition)
{
    // A null result means that the condition has no sentence of its own, and the general prefix is
    // put before it. The tables therefore name only the condition and stay valid when a sentence
    // is reworded.
    char const* const words = util::refusalInWords(condition);
    return words != nullptr ? std::string(words) : std::string("assertion failure: ") + condition;
}

std::string rateText(MXFRational const& rate)
{
    return std::to_string(rate.numerator) + "/" + std::to_string(rate.denominator);
}

// Primary essence containers by their last four octets.
std::string primary(char const* tail)
{
    // Twelve fixed octets plus the four of the tail make the sixteen of a label. A tail of any
    // other length would match nothing.
    return std::string("06.0E.2B.34.04.01.01.01.0D.01.03.01.") + tail;
}
// The two sound containers share the first thirteen octets and the last two, and differ only in
// the fourteenth, 06 against 0A.
std::string const AES3Container = "06.0E.2B.34.04.01.01.01.0D.01.03.01.02.06.03.00";
std::string const ALawContainer = "06.0E.2B.34.04.01.01.01.0D.01.03.01.02.0A.03.00";

constexpr MXFRational R2398{24000, 1001};
constexpr MXFRational R25{25, 1};
constexpr MXFRational R2997{30000, 1001};
constexpr MXFRational R50{50, 1};
constexpr MXFRational R5994{60000, 1001};
// 50/2 equals 25/1 and 60000/2002 equals 30000/1001. These unreduced rates make sure that the
// look-ups compare the value of a fraction and not its two numbers.
constexpr MXFRational R50by2{50, 2};
constexpr MXFRational R60000by2002{60000, 2002};
// Rates that a bare cross-multiplication can let through: 0/0 against 25/1 gives 0 * 1 == 25 * 0,
// and -25/-1 gives -25 * 1 == 25 * -1, both true. 25/0 is there for its zero denominator. The
// look-ups have to refuse them all.
constexpr MXFRational R0by0{0, 0};
constexpr MXFRational R25by0{25, 0};
constexpr MXFRational RNegative{-25, -1};
constexpr MXFRational R24{24, 1};

TEST(PaldDefaultMetadata, StartsUnsetWithFreshPackageUIDs)
{
    PaldDefaultMetadata const record;
    // The values are read through the PaldMasterMetadata interface, the way users of a record see
    // them, and not from the public fields.
    PaldMasterMetadata const& metadata = record;
    EXPECT_EQ(metadata.getEssenceFormat(), NotSet);
    // An unset duration is -1, which keeps it apart from a duration of zero.
    EXPECT_EQ(metadata.getDuration(), -1);
    EXPECT_EQ(metadata.getIndexSID(), 1u);
    EXPECT_EQ(metadata.getBodySID(), 2u);
    EXPECT_EQ(metadata.getEditRate(), (MXFRational{0, 0}));
    EXPECT_EQ(metadata.getAspectRatio().denominator, 0);
    EXPECT_FALSE(metadata.isProgressive() || metadata.isSingleSequence() || metadata.isConstantBFrames() ||
                 metadata.isLowDelay() || metadata.isClosedGOP() || metadata.isIdenticalGOP() ||
                 metadata.isHalfVerticalResolution() || metadata.isDropFrame());
    // The six numbers are added up to check them in one go. A failure shows the sum but not which
    // of them was set.
    EXPECT_EQ(metadata.getBitRate() + metadata.getMaxGOP() + metadata.getBPictureCount() +
                  metadata.getProfileAndLevel() + metadata.getChannelCount() + metadata.getQuantizationBits(),
              0u);
    EXPECT_EQ(metadata.getStartTimecode(), 0);
    EXPECT_EQ(metadata.getOrigin(), 0);
    PaldProductIdentification const product = metadata.getProductIdentification();
    EXPECT_TRUE(product.companyName.empty() && product.productName.empty() && product.versionString.empty());
    EXPECT_EQ(product.productVersion, ProductVersion{});
    EXPECT_EQ(product.productUID, MXFUID(MXFUID::Octets{}));

    // A second record is needed to tell identifiers made anew for each record from a pair of
    // constants.
    PaldDefaultMetadata const other;
    for (UMID const& uid : {metadata.getMaterialPackageUID(), metadata.getSourcePackageUID()}) {
        EXPECT_EQ(uid.type(), UMID::Basic);
        // This has to be an ASSERT, because the next line indexes the identifier and relies on its
        // size.
        ASSERT_EQ(uid.size(), 32u);
        EXPECT_EQ(uid[10], 0x0D);
    }
    // The two packages of one record must differ, and so must the same package of two records.
    EXPECT_NE(metadata.getMaterialPackageUID(), metadata.getSourcePackageUID());
    EXPECT_NE(metadata.getMaterialPackageUID(), other.getMaterialPackageUID());
}

TEST(PaldDefaultMetadata, ChannelStatusBeyondTheStoredBlocksIsTheDefaultBlock)
{
    PaldDefaultMetadata record;
    AES3ChannelStatusData stored;
    stored[2] = 0x5A;
    // Two blocks serve channels 0 and 1. Channel 1 is thus the last one stored and channel 2 the
    // first beyond, the border that an off-by-one error would move.
    record.fixedChannelStatusData = {stored, stored};
    EXPECT_EQ(record.getFixedChannelStatusData(1), stored);
    for (unsigned channel : {2u, 3u, 1000u}) {
        AES3ChannelStatusData const block = record.getFixedChannelStatusData(channel);
        // The default block is 0x01 followed by zeros, so a block of nothing but zeros would fail
        // here. The changed octet 2 of the stored block must not show through either.
        EXPECT_EQ(block[0], 0x01);
        for (std::size_t i = 1; i < AES3ChannelStatusData::size(); ++i)
            EXPECT_EQ(block[i], 0) << channel << " octet " << i;
    }
}

// One row for all three container functions, which take the same arguments.
struct ContainerCase {
    Format format;
    unsigned bitRate;
    MXFRational rate;
    // The expected text, whatever its name says: a single label, a list of labels joined by " ; ",
    // or a failure text.
    std::string primary;
};

TEST(EssenceContainers, PrimaryContainerByFormatBitRateAndEditRate)
{
    // For D-10 the third octet of the tail counts through the pairs: 50 Mbit/s has 01 at 25 and 02
    // at 29.97, 40 has 03 and 04, 30 has 05 and 06. Rows with two wrong arguments fix the order of
    // the checks, which is format, edit rate, bit rate: D-10 with 25000000 at 23.98 reports the
    // edit rate. MPEG HD and the proxy take any bit rate given here, zero included. Only MPEG HD
    // accepts 50 and 59.94, and none accepts 24/1.
    ContainerCase const cases[] = {
        {D10, 50000000, R25, primary("02.01.01.01")},
        {D10, 50000000, R2997, primary("02.01.02.01")},
        {D10, 40000000, R25, primary("02.01.03.01")},
        {D10, 40000000, R2997, primary("02.01.04.01")},
        {D10, 30000000, R25, primary("02.01.05.01")},
        {D10, 30000000, R2997, primary("02.01.06.01")},
        {D10, 50000000, R50by2, primary("02.01.01.01")},
        {D10, 30000000, R60000by2002, primary("02.01.06.01")},
        {D10, 25000000, R25, failure("valid bit rate")},
        {D10, 45000000, R25, failure("valid bit rate")},
        {D10, 25000000, R2398, failure("valid edit rate")},
        {D10, 50000000, R50, failure("valid edit rate")},
        {D10, 50000000, R5994, failure("valid edit rate")},
        {D10, 50000000, R0by0, failure("valid edit rate")},
        {D10, 50000000, R25by0, failure("valid edit rate")},
        {D10, 50000000, RNegative, failure("valid edit rate")},
        {DV, 25000000, R25, primary("02.02.02.01")},
        {DV, 25000000, R2997, primary("02.02.01.01")},
        {DV, 25000000, R50by2, primary("02.02.02.01")},
        {DV, 25000000, R60000by2002, primary("02.02.01.01")},
        {DV, 50000000, R25, failure("valid bit rate")},
        {DV, 30000000, R24, failure("valid edit rate")},
        {DV, 25000000, R2398, failure("valid edit rate")},
        {DV, 25000000, R0by0, failure("valid edit rate")},
        {HD, 0, R2398, primary("02.04.60.01")},
        {HD, 35000000, R25, primary("02.04.60.01")},
        {HD, 50000000, R2997, primary("02.04.60.01")},
        {HD, 1, R50, primary("02.04.60.01")},
        {HD, 0, R5994, primary("02.04.60.01")},
        {HD, 0, R50by2, primary("02.04.60.01")},
        {HD, 0, R60000by2002, primary("02.04.60.01")},
        {HD, 0, R24, failure("valid edit rate")},
        {HD, 0, R0by0, failure("valid edit rate")},
        {Proxy, 0, R2398, primary("02.04.61.07")},
        {Proxy, 1500000, R25, primary("02.04.61.07")},
        {Proxy, 0, R60000by2002, primary("02.04.61.07")},
        {Proxy, 0, R50, failure("valid edit rate")},
        {Proxy, 0, R5994, failure("valid edit rate")},
        {Proxy, 0, R0by0, failure("valid edit rate")},
        {NotSet, 50000000, R25, failure("valid essence format")},
        {Four, 50000000, R0by0, failure("valid essence format")},
    };
    for (ContainerCase const& c : cases) {
        // All rows share one EXPECT line, so the trace is what tells which row failed.
        SCOPED_TRACE(std::to_string(c.format) + " " + std::to_string(c.bitRate) + " " + rateText(c.rate));
        EXPECT_EQ(outcome([&] { return getPrimaryEssenceContainer(c.format, c.bitRate, c.rate); }), c.primary);
    }
}

TEST(EssenceContainers, ListAddsTheSeparateSoundContainer)
{
    // D-10 yields its picture container alone, while DV and MPEG HD add AES3 and the proxy adds
    // A-law. The picture container comes first, and a change of order breaks the comparison. Bad
    // arguments give the same failures, in the same order, as the primary look-up.
    ContainerCase const cases[] = {
        {D10, 40000000, R2997, primary("02.01.04.01")},
        {DV, 25000000, R25, primary("02.02.02.01") + " ; " + AES3Container},
        {DV, 25000000, R2997, primary("02.02.01.01") + " ; " + AES3Container},
        {HD, 0, R5994, primary("02.04.60.01") + " ; " + AES3Container},
        {Proxy, 0, R2398, primary("02.04.61.07") + " ; " + ALawContainer},
        {Proxy, 0, R25, primary("02.04.61.07") + " ; " + ALawContainer},
        {Proxy, 0, R2997, primary("02.04.61.07") + " ; " + ALawContainer},
        {DV, 30000000, R24, failure("valid edit rate")},
        {DV, 30000000, R25, failure("valid bit rate")},
        {D10, 50000000, R0by0, failure("valid edit rate")},
        {NotSet, 0, R25, failure("valid essence format")},
    };
    for (ContainerCase const& c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + " " + std::to_string(c.bitRate) + " " + rateText(c.rate));
        EXPECT_EQ(outcome([&] { return getEssenceContainers(c.format, c.bitRate, c.rate); }), c.primary);
    }
}

TEST(EssenceContainers, SystemContainerOfAContentPackage)
{
    // The two labels differ only in their eighth octet, 03 for MPEG HD and 04 for DV, which is
    // easy to miss when one is edited.
    std::string const multipleWrappings = "06.0E.2B.34.04.01.01.03.0D.01.03.01.02.7F.01.00";
    std::string const dvMultipleWrappings = "06.0E.2B.34.04.01.01.04.0D.01.03.01.02.7F.01.00";
    // D-10 answers with its primary container and so still checks both rates. The proxy is refused
    // as a format, although the other two functions accept it.
    ContainerCase const cases[] = {
        {D10, 30000000, R25, primary("02.01.05.01")},
        {D10, 30000000, R0by0, failure("valid edit rate")},
        {D10, 20000000, R25, failure("valid bit rate")},
        // Neither rate nor bit rate is looked at for DV and MPEG HD.
        {DV, 30000000, R24, dvMultipleWrappings},
        {DV, 0, R0by0, dvMultipleWrappings},
        {HD, 0, R24, multipleWrappings},
        {Proxy, 0, R25, failure("valid essence format")},
        {NotSet, 0, R25, failure("valid essence format")},
        {Four, 0, R25, failure("valid essence format")},
    };
    for (ContainerCase const& c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + " " + std::to_string(c.bitRate) + " " + rateText(c.rate));
        EXPECT_EQ(outcome([&] { return getSystemEssenceContainer(c.format, c.bitRate, c.rate); }), c.primary);
    }
}

TEST(FormatLookups, ElementKeysAndSoundElementCounts)
{
    // In the sound masks a 00 leaves an octet of the key open. D-10 leaves only the last one open,
    // the other formats the fourteenth and the sixteenth, and the key itself holds 00 at those
    // places. The value 5 is refused by the picture look-up but gets the proxy's sound element, so
    // the sound look-up refuses NotSet and treats 5 like the proxy.
    struct Case {
        Format format;
        std::string picture;
        std::string sound;
    } const cases[] = {
        {D10, "06.0E.2B.34.01.02.01.01.0D.01.03.01.05.01.01.00",
         "06.0E.2B.34.01.02.01.01.0D.01.03.01.06.01.10.00 / FF.FF.FF.FF.FF.FF.FF.FF.FF.FF.FF.FF.FF.FF.FF.00"},
        {DV, "06.0E.2B.34.01.02.01.01.0D.01.03.01.18.01.01.00",
         "06.0E.2B.34.01.02.01.01.0D.01.03.01.16.00.03.00 / FF.FF.FF.FF.FF.FF.FF.FF.FF.FF.FF.FF.FF.00.FF.00"},
        {HD, "06.0E.2B.34.01.02.01.01.0D.01.03.01.15.01.05.00",
         "06.0E.2B.34.01.02.01.01.0D.01.03.01.16.00.03.00 / FF.FF.FF.FF.FF.FF.FF.FF.FF.FF.FF.FF.FF.00.FF.00"},
        {Proxy, "06.0E.2B.34.01.02.01.01.0D.01.03.01.15.01.07.00",
         "06.0E.2B.34.01.02.01.01.0D.01.03.01.16.00.0A.00 / FF.FF.FF.FF.FF.FF.FF.FF.FF.FF.FF.FF.FF.00.FF.00"},
        {Five, failure("valid essence format"),
         "06.0E.2B.34.01.02.01.01.0D.01.03.01.16.00.0A.00 / FF.FF.FF.FF.FF.FF.FF.FF.FF.FF.FF.FF.FF.00.FF.00"},
        {NotSet, failure("valid essence format"), failure("valid essence format")},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(outcome([&] { return getPictureEssenceElement(c.format); }), c.picture);
        EXPECT_EQ(outcome([&] { return getSoundEssenceElement(c.format); }), c.sound);
    }

    // D-10 has one sound element whatever the channel count, and DV and MPEG HD have one per
    // channel. The proxy puts two channels into each element, so 8 channels give 4, and it refuses
    // 2 and 4 channels.
    struct CountCase {
        Format format;
        std::uint32_t channels;
        std::string count;
    } const counts[] = {
        {D10, 8, "1"},           {D10, 4, "1"},     {DV, 4, "4"},
        {HD, 2, "2"},            {HD, 4, "4"},      {DV, 256, "0"},
        {Proxy, 8, "4"},         {Five, 8, "4"},    {Proxy, 2, failure("valid channelCount")},
        {Proxy, 4, failure("valid channelCount")}, {NotSet, 8, failure("valid essence format")},
    };
    for (CountCase const& c : counts) {
        SCOPED_TRACE(std::to_string(c.format) + " " + std::to_string(c.channels));
        EXPECT_EQ(outcome([&] { return static_cast<std::uint32_t>(getAudioTracks(c.format, c.channels)); }),
                  c.count);
    }
}

TEST(FormatLookups, EssenceFormatOfAPictureContainer)
{
    // The eighth octet is judged differently by format: D-10 accepts 01 and 02 but not 00, while
    // DV and MPEG HD refuse 02. In the tail, D-10 takes any last octet tried here but no third
    // octet of 07, and DV accepts even 63.02. A sound container is no picture container and is
    // refused.
    struct Case {
        char const* label;
        std::string format;
    } const cases[] = {
        {"06.0E.2B.34.04.01.01.01.0D.01.03.01.02.01.01.01", "0"},
        {"06.0E.2B.34.04.01.01.02.0D.01.03.01.02.01.06.7F", "0"}, // any D-10 version
        {"06.0E.2B.34.04.01.01.00.0D.01.03.01.02.01.01.01", failure("recognized essence container")},
        {"06.0E.2B.34.04.01.01.01.0D.01.03.01.02.01.07.01", failure("recognized essence container")},
        {"06.0E.2B.34.04.01.01.01.0D.01.03.01.02.02.02.01", "1"},
        {"06.0E.2B.34.04.01.01.01.0D.01.03.01.02.02.63.02", "1"},
        {"06.0E.2B.34.04.01.01.02.0D.01.03.01.02.02.02.01", failure("recognized essence container")},
        {"06.0E.2B.34.04.01.01.01.0D.01.03.01.02.04.60.01", "2"},
        {"06.0E.2B.34.04.01.01.02.0D.01.03.01.02.04.60.01", failure("recognized essence container")},
        {"06.0E.2B.34.04.01.01.01.0D.01.03.01.02.04.61.07", "3"},
        {"06.0E.2B.34.04.01.01.01.0D.01.03.01.02.06.03.00", failure("recognized essence container")},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        // The octets from hexBytes are a temporary that ends with this statement, so the key has
        // to take them over while it is constructed.
        KLVKey const label(hexBytes(c.label).data());
        EXPECT_EQ(outcome([&] { return getEssenceFormat(label); }), c.format);
    }
}

TEST(FormatLookups, MPEGPictureValuesByProfileAndLevel)
{
    // The look-ups do not all know the same values. 0x48 and 0x85 have a full-height coding label
    // but no width, subsampling or half-height label, and 0x82 lacks only the half-height label.
    // Each column therefore has its own failure text.
    struct Case {
        unsigned char profileAndLevel;
        std::string width;
        std::string subsampling;
        std::string fullHeightCoding;
        std::string halfHeightCoding;
    } const cases[] = {
        {0x44, "1440", "2,2", "06.0E.2B.34.04.01.01.03.04.01.02.02.01.03.03.00",
         "06.0E.2B.34.04.01.01.03.0E.06.41.02.01.03.03.01"},
        {0x46, "1440", "2,2", "06.0E.2B.34.04.01.01.08.04.01.02.02.01.05.03.00",
         "06.0E.2B.34.04.01.01.03.0E.06.41.02.01.05.03.01"},
        {0x82, "1920", "2,1", "06.0E.2B.34.04.01.01.03.04.01.02.02.01.04.03.00",
         failure("recognized profileAndLevel")},
        {0x48, failure("recognized profileAndLevel"), failure("recognized profileAndLevel"),
         "06.0E.2B.34.04.01.01.03.04.01.02.02.01.01.11.00", failure("recognized profileAndLevel")},
        {0x85, failure("recognized profileAndLevel"), failure("recognized profileAndLevel"),
         "06.0E.2B.34.04.01.01.03.04.01.02.02.01.02.03.00", failure("recognized profileAndLevel")},
        {0x00, failure("recognized profileAndLevel"), failure("recognized profileAndLevel"),
         failure("recognized profileAndLevel"), failure("recognized profileAndLevel")},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.profileAndLevel));
        EXPECT_EQ(outcome([&] { return mpeg::getWidth(c.profileAndLevel); }), c.width);
        EXPECT_EQ(outcome([&] { return mpeg::getMPEGSubsampling(c.profileAndLevel); }), c.subsampling);
        EXPECT_EQ(outcome([&] { return mpeg::getPictureEssenceCoding(c.profileAndLevel, false); }),
                  c.fullHeightCoding);
        EXPECT_EQ(outcome([&] { return mpeg::getPictureEssenceCoding(c.profileAndLevel, true); }),
                  c.halfHeightCoding);
    }
    // The line map depends on the flag alone and not on profile and level, so it is checked
    // outside the table.
    EXPECT_EQ(show(mpeg::getVideoLineMap(true)), "42,0");
    EXPECT_EQ(show(mpeg::getVideoLineMap(false)), "21,584");
}

TEST(FormatLookups, ProxyPictureValuesByEditRate)
{
    // The height look-up refuses a rate it does not know, but the line map answers 0,0 and never
    // fails in these rows. 23.98 has a height and still the line map 0,0. The condition here is
    // spelled "editRate", unlike the "edit rate" of the containers, and the texts must match
    // exactly.
    struct Case {
        MXFRational rate;
        std::string storedHeight;
        std::string lineMap;
    } const cases[] = {
        {R2997, "240", "23,286"},
        {R60000by2002, "240", "23,286"},
        {R2398, "240", "0,0"},
        {R25, "288", "23,336"},
        {R50by2, "288", "23,336"},
        {R50, failure("valid editRate"), "0,0"},
        {R5994, failure("valid editRate"), "0,0"},
        {R0by0, failure("valid editRate"), "0,0"},
        {R25by0, failure("valid editRate"), "0,0"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(rateText(c.rate));
        EXPECT_EQ(outcome([&] { return proxy::getStoredHeight(c.rate); }), c.storedHeight);
        EXPECT_EQ(outcome([&] { return proxy::getVideoLineMap(c.rate); }), c.lineMap);
    }
}

// Eighteen octets for each supported pair of edit rate and aspect ratio. Narrow and wide differ
// only in the tenth octet, whose middle bits hold the aspect code: 0x0C is 0 0 0011 00 and gives
// 3, 0x14 is 0 0 0101 00 and gives 5.
std::string const Info2398Wide = "00.00.01.04.00.00.01.20.05.14.57.70.28.58.20.F0.A3.1F";
std::string const Info2997Narrow = "00.00.01.04.00.00.01.20.05.0C.5D.4C.28.58.20.F0.A3.1F";
std::string const Info2997Wide = "00.00.01.04.00.00.01.20.05.14.5D.4C.28.58.20.F0.A3.1F";
std::string const Info25Narrow = "00.00.01.04.00.00.01.20.05.08.40.06.68.58.21.20.A3.1F";
std::string const Info25Wide = "00.00.01.04.00.00.01.20.05.10.40.06.68.58.21.20.A3.1F";

TEST(FormatLookups, ProxyDecoderConfigurationByEditRateAndAspectRatio)
{
    // One condition covers both arguments, so the text does not tell which of them was wrong.
    std::string const invalid = failure("valid combination of editRate and aspectRatio");
    // 23.98 exists in 16:9 only. 32/18 and 8/6 must count as 16/9 and 4/3, while -16/-9 is refused
    // although it has the same value.
    struct Case {
        MXFRational rate;
        MXFRational aspect;
        std::string info;
    } const cases[] = {
        {R2398, {16, 9}, Info2398Wide},     {R2398, {4, 3}, invalid},
        {R2997, {4, 3}, Info2997Narrow},    {R2997, {16, 9}, Info2997Wide},
        {R60000by2002, {32, 18}, Info2997Wide},
        {R25, {4, 3}, Info25Narrow},        {R25, {16, 9}, Info25Wide},
        {R25, {32, 18}, Info25Wide},        {R50by2, {8, 6}, Info25Narrow},
        {R25, {1, 1}, invalid},             {R25, {0, 0}, invalid},
        {R25, {-16, -9}, invalid},          {R50, {16, 9}, invalid},
        {R0by0, {4, 3}, invalid},           {R0by0, {0, 0}, invalid},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(rateText(c.rate) + " " + rateText(c.aspect));
        EXPECT_EQ(outcome([&] { return proxy::getDecoderSpecificInfo(c.rate, c.aspect); }), c.info);
    }
}

// Reads the fields of an MPEG-4 visual stream one by one, most significant
// bit first.
class BitReader {
public:
    explicit BitReader(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}
    // Returns the next bits as a number and moves on, so consecutive calls walk through the
    // stream. The result is an unsigned, which holds the 32 bits of a start code. Anything longer
    // would lose its upper bits.
    unsigned read(unsigned bits)
    {
        unsigned value = 0;
        for (unsigned i = 0; i < bits; ++i, ++position_) {
            // Checked for every bit, so a read that runs over the end throws before it touches
            // memory outside the vector. Nothing in the decoder catches this, and the test fails.
            if (position_ / 8 >= bytes_.size())
                throw std::out_of_range("past the end");
            // Position 9 is in octet 1 and needs a shift by 7 - 1 = 6, which brings its
            // second-highest bit down. The earlier bits move up by one to make room.
            value = value << 1 | ((bytes_[position_ / 8] >> (7 - position_ % 8)) & 1);
        }
        return value;
    }
    std::size_t position() const { return position_; }

private:
    std::vector<unsigned char> bytes_;
    std::size_t position_ = 0;
};

// The video object layer header of the proxy picture: every field in stream
// order, as "name=value" pairs, then the stuffing.
std::string decodeVideoObjectLayer(std::vector<unsigned char> const& info)
{
    BitReader in(info);
    std::ostringstream text;
    // The start codes are printed in hexadecimal, so 0x00000104 appears as 104. std::dec must
    // follow, because the setting stays with the stream and would change every later number.
    text << "vo=" << std::hex << in.read(32) << " vol=" << in.read(32) << std::dec;
    // Reading within a chain of << keeps stream order only because C++17 evaluates the left
    // operand before the right one. The same reads as arguments of one function call could run in
    // any order.
    text << " random_accessible_vol=" << in.read(1) << " type=" << in.read(8);
    // A set identifier flag is followed by additional fields that this decoder does not read.
    // Going on would shift every later field, so it stops and marks the text.
    unsigned const identifier = in.read(1);
    text << " is_object_layer_identifier=" << identifier;
    if (identifier != 0)
        return text.str() + " (unexpected)";
    unsigned const aspect = in.read(4);
    text << " aspect_ratio_info=" << aspect;
    // The code 15 announces an explicit aspect ratio in the stream, which would also shift the
    // fields behind it.
    if (aspect == 0xF)
        return text.str() + " (unexpected)";
    text << " vol_control_parameters=" << in.read(1) << " shape=" << in.read(2) << " marker=" << in.read(1);
    text << " vop_time_increment_resolution=" << in.read(16) << " marker=" << in.read(1);
    text << " fixed_vop_rate=" << in.read(1) << " marker=" << in.read(1) << " width=" << in.read(13);
    text << " marker=" << in.read(1) << " height=" << in.read(13) << " marker=" << in.read(1);
    text << " interlaced=" << in.read(1) << " obmc_disable=" << in.read(1) << " sprite_enable=" << in.read(1);
    text << " not_8_bit=" << in.read(1) << " quant_type=" << in.read(1);
    text << " complexity_estimation_disable=" << in.read(1) << " resync_marker_disable=" << in.read(1);
    text << " data_partitioned=" << in.read(1) << " scalability=" << in.read(1);
    // Stuffing fills up the last octet and takes 1 to 8 bits, never none. The fields end at bit
    // 138, and 138 % 8 = 2 leaves 6 bits, 011111, printed as 31/6. The count must be taken before
    // the read, which moves the position.
    unsigned const stuffing = 8 - in.position() % 8;
    text << " stuffing=" << in.read(stuffing) << "/" << stuffing;
    // 138 + 6 = 144 bits are exactly the eighteen octets. A longer configuration is reported even
    // though all its known fields decode well.
    if (in.position() != info.size() * 8)
        text << " (octets left)";
    return text.str();
}

TEST(FormatLookups, ProxyDecoderConfigurationDecodesToItsFields)
{
    // Only these three fields vary between the configurations. The resolution is the numerator of
    // the edit rate, such as 24000 for 24000/1001, and the heights are those of the stored height
    // look-up.
    struct Case {
        std::string info;
        unsigned aspectRatioInfo;
        unsigned resolution;
        unsigned height;
    } const cases[] = {
        {Info2398Wide, 5, 24000, 240}, {Info2997Narrow, 3, 30000, 240}, {Info2997Wide, 5, 30000, 240},
        {Info25Narrow, 2, 25, 288},    {Info25Wide, 4, 25, 288},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.info);
        // Everything else is fixed text, so a flipped flag or marker bit in any of the constants
        // fails here with the name of its field.
        std::string const expected =
            "vo=104 vol=120 random_accessible_vol=0 type=10 is_object_layer_identifier=0 aspect_ratio_info=" +
            std::to_string(c.aspectRatioInfo) +
            " vol_control_parameters=0 shape=0 marker=1 vop_time_increment_resolution=" +
            std::to_string(c.resolution) + " marker=1 fixed_vop_rate=0 marker=1 width=352 marker=1 height=" +
            std::to_string(c.height) +
            " marker=1 interlaced=0 obmc_disable=1 sprite_enable=0 not_8_bit=0 quant_type=0"
            " complexity_estimation_disable=1 resync_marker_disable=1 data_partitioned=0 scalability=0"
            " stuffing=31/6";
        EXPECT_EQ(decodeVideoObjectLayer(hexBytes(c.info)), expected);
    }
}

} // namespace
