/*
 * Converts SDTI-CP system items between keyed elements and decoded handler calls, and writes
 * system elements as KLV. On the way in, the parser takes a pack, then its sets, and uses state_
 * and seen_ to check each element against the last pack; most findings are only reported and the
 * data still goes on. On the way out, MXFSDTICPSystemCoder builds keys and values and
 * MXFGCSystemCoder writes them. The coders keep no state, so the order of the calls becomes the
 * order of the elements.
 */
#include "Stream/MXFSDTICPSystem.h"

#include "KLV/Assertion.h"
#include "KLV/KLVEmitters.h"
#include "KLV/ValueCoding.h"
#include "Labels/EssenceLabels.h"
#include "Labels/StreamLabels.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace {

// Octet 14 of a metadata set key selects the set, octet 15 is its block count.
constexpr std::size_t SetKindOctet = 14;
constexpr std::size_t BlockCountOctet = 15;
constexpr unsigned char PackageSet = 0x02;
constexpr unsigned char DataSet = 0x05;
constexpr unsigned char ControlDataSet = 0x06;

// Indexed by set kind minus PackageSet, as seen_ is: kind 0x04 gives index 2, "sound".
char const* const SetNames[] = {"package", "picture", "sound", "data"};

KLVKey metadataSetKey(unsigned char kind, std::size_t itemCount)
{
    // Three sound items give a key ending in 04 03.
    return createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x02, 0x43, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x04, 0x01, kind,
                        static_cast<unsigned char>(itemCount & 0xFF));
}

constexpr KLVKey ControlDataSetKey =
    createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x02, 0x63, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x04, 0x01, 0x06, 0x00);

} // namespace

// --- the pack value ------------------------------------------------------------

void internalize(std::istream& in, MXFSDTICPSystemMetadata& pack)
{
    internalize(in, pack.bitmap);
    internalize(in, pack.contentPackageRate);
    internalize(in, pack.contentPackageType);
    // The coded order differs from the member order of the struct here; externalize() must keep
    // the same sequence. The sizes add up to 1+1+1+2+2+16+17+17 = 57 octets.
    internalize(in, pack.channelHandle);
    internalize(in, pack.continuityCount);
    internalize(in, pack.label);
    internalize(in, pack.creationDateTime);
    internalize(in, pack.userDateTime);
}

void externalize(std::vector<unsigned char>& out, MXFSDTICPSystemMetadata const& pack, bool clearFirst)
{
    // Only the first field gets clearFirst; clearing at a later one would drop the fields already
    // written.
    externalize(out, pack.bitmap, clearFirst);
    externalize(out, pack.contentPackageRate);
    externalize(out, pack.contentPackageType);
    externalize(out, pack.channelHandle);
    externalize(out, pack.continuityCount);
    externalize(out, pack.label);
    externalize(out, pack.creationDateTime);
    externalize(out, pack.userDateTime);
}

// --- MXFSDTICPSystemParser -----------------------------------------------------

void MXFSDTICPSystemParser::error(ErrorId const& id, std::string const& text)
{
    if (errorHandler_ != nullptr)
        errorHandler_->error(id, text);
}

void MXFSDTICPSystemParser::warning(ErrorId const& id, std::string const& text)
{
    if (errorHandler_ != nullptr)
        errorHandler_->warning(id, text);
}

bool MXFSDTICPSystemParser::wantsSystem(KLVKey const& key)
{
    // Other keys are reported here and declined, so the caller can leave out their values.
    if (key == SDTICPSystemMetadataPackKey || SDTICPMetadataSetMask.matches(key) ||
        SDTICPControlDataSetMask.matches(key))
        return true;
    error(InvalidSDTICPSystemElementErrorId, "invalid SDTI-CP system element - " + toString(key));
    return false;
}

void MXFSDTICPSystemParser::systemFixedLengthPack(KLVKey const& key, std::vector<unsigned char> const& value)
{
    util::assertion_check(key == SDTICPSystemMetadataPackKey, "valid SDTI-CP fixed length pack");
    // Still in this state when a new pack arrives means that the control data promised by the
    // previous pack never came.
    if (state_ == ControlDataAnnounced)
        error(SDTICPControlDataErrorId, "missing SDTI-CP control data");
    // A new pack opens a new system item, so each kind of set may come once again.
    std::fill(std::begin(seen_), std::end(seen_), false);

    MXFSDTICPSystemMetadata pack;
    try {
        internalize(value, pack);
    } catch (util::assertion_failure const& failure) {
        // An undecodable pack is not handed on, but it still counts as the start of an item: the
        // sets after it are not reported as lacking a pack, while a control data set is reported
        // as unexpected.
        state_ = NoControlData;
        error(SDTICPSystemMetadataErrorId, std::string("invalid SDTI-CP system metadata value - ") + failure.what());
        return;
    }
    // Only bit 0 counts here: 0x5D announces control data, 0x5C does not.
    state_ = (pack.bitmap & 0x01) != 0 ? ControlDataAnnounced : NoControlData;
    handler_.systemMetadata(pack);
}

void MXFSDTICPSystemParser::systemLocalSet(KLVKey const& key, MXFSystemLocalItems const& items)
{
    // This state holds at the beginning and after a control data set. Leaving it after the report
    // means one missing pack is reported once, not again for each set that follows, and clearing
    // seen_ keeps sets of the previous item from making these look like extras.
    if (state_ == WaitingForPack) {
        error(SDTICPSystemMetadataErrorId, "missing SDTI-CP system metadata");
        std::fill(std::begin(seen_), std::end(seen_), false);
        state_ = NoControlData;
    }

    unsigned char const kind = key[SetKindOctet];
    // The range test also keeps the index into SetNames and seen_ within 0 to 3.
    if (SDTICPMetadataSetMask.matches(key) && kind >= PackageSet && kind <= DataSet) {
        std::size_t const set = kind - PackageSet;
        std::string const name = SetNames[set];
        if (seen_[set])
            error(SDTICPExtraMetadataErrorId, "unexpected extra SDTI-CP " + name + " metadata");
        // A picture set whose key ends in 02 but which holds three items gives a warning, and all
        // three are still delivered.
        if (key[BlockCountOctet] != items.size())
            warning(SDTICPBlockCountWarningId, "incorrect SDTI-CP " + name + " metadata block count");
        seen_[set] = true;
        switch (kind) {
        case 0x02:
            handler_.packageMetadata(items);
            break;
        case 0x03:
            handler_.pictureMetadata(items);
            break;
        case 0x04:
            handler_.soundMetadata(items);
            break;
        // Only 0x05 is left, since the range was tested above.
        default:
            handler_.dataMetadata(items);
            break;
        }
        return;
    }

    if (SDTICPControlDataSetMask.matches(key) && kind == ControlDataSet) {
        if (state_ == NoControlData)
            error(SDTICPControlDataErrorId, "unexpected SDTI-CP control data");
        // With two items the error is reported and only the first is passed on; with none, nothing
        // is passed, as front() needs a non-empty vector.
        if (items.size() != 1)
            error(SDTICPControlDataErrorId, "incorrect SDTI-CP control data block count");
        // Control data closes the system item, so a metadata set after it needs a new pack first.
        state_ = WaitingForPack;
        if (!items.empty())
            handler_.controlData(items.front().first, items.front().second);
        return;
    }

    // Reached by a key that fits neither branch, for example one with a kind outside 0x02 to 0x06;
    // its items are dropped.
    error(InvalidSDTICPSystemElementErrorId, "invalid SDTI-CP system element - " + toString(key));
}

void MXFSDTICPSystemParser::systemVariableLengthPack(KLVKey const&, std::vector<std::vector<unsigned char>> const&)
{
    util::assertion_fail("valid SDTI-CP variable length pack");
}

// --- MXFSDTICPSystemCoder ------------------------------------------------------

void MXFSDTICPSystemCoder::systemMetadata(MXFSDTICPSystemMetadata const& pack)
{
    // The bitmap is written as given: the caller must set bit 0 beforehand if controlData() will
    // follow, because the pack is passed on at once.
    std::vector<unsigned char> value;
    externalize(value, pack);
    out_.systemFixedLengthPack(SDTICPSystemMetadataPackKey, value);
}

void MXFSDTICPSystemCoder::packageMetadata(MXFSystemLocalItems const& items)
{
    out_.systemLocalSet(metadataSetKey(0x02, items.size()), items);
}

void MXFSDTICPSystemCoder::pictureMetadata(MXFSystemLocalItems const& items)
{
    out_.systemLocalSet(metadataSetKey(0x03, items.size()), items);
}

void MXFSDTICPSystemCoder::soundMetadata(MXFSystemLocalItems const& items)
{
    out_.systemLocalSet(metadataSetKey(0x04, items.size()), items);
}

void MXFSDTICPSystemCoder::dataMetadata(MXFSystemLocalItems const& items)
{
    out_.systemLocalSet(metadataSetKey(0x05, items.size()), items);
}

void MXFSDTICPSystemCoder::controlData(unsigned int tag, std::vector<unsigned char> const& value)
{
    // The key is fixed and carries no item count; the parser checks for exactly one item instead.
    out_.systemLocalSet(ControlDataSetKey, {{tag, value}});
}

// --- MXFGCSystemCoder ----------------------------------------------------------

void MXFGCSystemCoder::systemLocalSet(KLVKey const& key, MXFSystemLocalItems const& items)
{
    // 0x83 is the BER form with three length octets after it, so a length of 57 is written as 83
    // 00 00 39.
    writeKLVLocalSet(out_, key, items, 0x83);
}

void MXFGCSystemCoder::systemFixedLengthPack(KLVKey const& key, std::vector<unsigned char> const& value)
{
    // The fixed-length writer is given no length form, so the form is announced to the handler
    // before the pack.
    out_.lengthForm(0x83);
    writeKLVFixedLengthPack(out_, key, value);
}

void MXFGCSystemCoder::systemVariableLengthPack(KLVKey const& key, std::vector<std::vector<unsigned char>> const& items)
{
    writeKLVVariableLengthPack(out_, key, items, 0x83);
}
