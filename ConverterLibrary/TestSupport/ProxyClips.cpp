/*
 * Builds disc proxy clips from encoded fixtures, as edit units in memory and as the bytes of a
 * whole MXF file. makeProxyClip cuts a raw video stream into padded packets by the sizes ffprobe
 * reports, groups them into units with sound and timecodes, and keeps beside them what a reader
 * should get back. writeProxyClip runs such packages through the writer twice: klvItems measures
 * the first file, and the second carries the measured distances in its index. One index entry
 * pattern serves all packages, so their elements must have equal sizes. The checks are non-fatal
 * gtest expectations, so work goes on after one fails.
 */
#include "ProxyClips.h"

#include "API/PaldWriterImpl.h"
#include "FrontEnd/PaldEssenceContainers.h"
#include "FrontEnd/PaldMasterMetadata.h"
#include "FrontEnd/PaldMetadataModelBuilder.h"
#include "Labels/CommonLabels.h"
#include "Labels/EssenceLabels.h"
#include "Labels/FrontEndLabels.h"
#include "Model/ContentStorage.h"
#include "Model/MultipleDescriptor.h"
#include "Model/Packages.h"
#include "Model/Preface.h"
#include "ObjectAPI/PaldMXFEssenceReader.h"
#include "ObjectAPI/PaldMXFTimecode.h"
#include "Stream/MXFGDProxySystem.h"
#include "TestSupport/Command.h"
#include "TestSupport/Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <sstream>

void PrintTo(ProxyRate const& rate, std::ostream* out)
{
    *out << rate.name;
}

std::vector<std::uint8_t> extradataOf(std::string const& path)
{
    std::vector<std::uint8_t> bytes;
    bool inside = false;
    // ffprobe prints the extradata as a hex dump below the "extradata=" line. A dump line has an
    // 8-digit offset, a colon, a space, the hex groups, then two spaces and the text column.
    for (std::string const& line : runCommand("ffprobe -v error -show_streams -show_data '" + path + "'").lines) {
        if (line == "extradata=") {
            inside = true;
            continue;
        }
        if (!inside)
            continue;
        // The first line that lacks the dump's shape ends the block, so later output is not taken
        // for data.
        if (line.size() < 10 || line[8] != ':')
            break;
        // The hex starts at column 10 and ends at the double space before the text column. Without
        // a double space the length stays far beyond the line, and substr takes the rest.
        std::string const hex = line.substr(10, line.find("  ", 10) - 10);
        std::string digits;
        for (char c : hex)
            if (c != ' ')
                digits += c;
        // Two digits make a byte, so "01b0" becomes 0x01 and 0xB0; a single digit left over is
        // ignored.
        for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
            bytes.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

std::vector<long long> packetSizes(std::string const& path, std::string const& stream)
{
    std::vector<long long> sizes;
    // With only the size shown and the section name off, each line is a bare number. They come in
    // packet order, which lets the caller find each picture in the raw stream by adding them up.
    for (std::string const& line : runCommand("ffprobe -v error -select_streams " + stream +
                                              " -show_entries packet=size -of csv=p=0 '" + path + "'")
                                       .lines)
        if (!line.empty())
            sizes.push_back(std::stoll(line));
    return sizes;
}

ProxyClip makeProxyClip(ProxyRate const& rate)
{
    ProxyClip clip;
    std::string const stream = fixturePath(std::string("conv_proxy_") + rate.name + ".m4v");
    std::vector<unsigned char> const bytes = readFileBytes(stream);
    std::vector<long long> const sizes = packetSizes(stream, "v:0");
    std::vector<unsigned char> const alaw = readFileBytes(fixturePath("conv_proxy.alaw"));
    std::vector<std::uint8_t> const extradata = extradataOf(fixturePath(std::string("conv_proxy_") + rate.name + ".mkv"));
    // ffmpeg's visual object headers make way for the disc's own.
    clip.decoderInfo.assign(extradata.begin() + 11, extradata.end());

    std::vector<std::vector<std::uint8_t>> packets;
    std::size_t offset = 0;
    // Each packet takes the next ten pictures; 25 pictures make groups of 10, 10 and 5.
    for (std::size_t first = 0; first < sizes.size(); first += 10) {
        std::size_t const group = std::min<std::size_t>(10, sizes.size() - first);
        // The third, sixth and each further third packet loses its last three pictures, so the
        // clip has packets with unused slots. Such a group must hold at least three pictures, or
        // the unsigned subtraction wraps.
        std::size_t const kept = packets.size() % 3 == 2 ? group - 3 : group;
        std::vector<std::uint8_t> packet;
        for (std::size_t i = 0; i < group; ++i) {
            auto const size = static_cast<std::size_t>(sizes[first + i]);
            if (i < kept) {
                packet.insert(packet.end(), bytes.begin() + static_cast<long>(offset),
                              bytes.begin() + static_cast<long>(offset + size));
                // A picture that ends on a byte boundary ends with a whole
                // stuffing byte, 0x7F like the fill: at the end of a packet
                // the parser drops it with the fill, and ffmpeg's decoder
                // then takes the picture for one of a faulty encoder, by a
                // guess that changes with its threads. The fixtures hold
                // no such picture.
                if (i + 1 == kept && bytes[offset + size - 1] == 0x7F)
                    ADD_FAILURE() << "picture " << first + i << " of " << stream
                                  << " ends its packet with a whole stuffing byte";
                // For a picture that is present, its slot records the size in bytes, so a test can
                // compare it with what was extracted.
                clip.pictureSlots.push_back(sizes[first + i]);
            }
            // The offset moves on for dropped pictures too; otherwise the next packet would start
            // in the middle of the wrong picture.
            offset += size;
        }
        // Empty slots are recorded as size 0, so each packet adds exactly rate.pictureSlots
        // entries. With ten slots and seven pictures kept, three zeros follow.
        clip.pictureSlots.resize(clip.pictureSlots.size() + rate.pictureSlots - kept, 0);
        // The pictures must fit into the packet size, because resize would cut off a longer packet
        // without notice.
        packet.resize(rate.packetSize, 0x7F);
        packets.push_back(std::move(packet));
    }
    // The duration counts slots, the empty ones included, since they take up time in the clip as
    // well.
    std::size_t const pictures = clip.pictureSlots.size();
    ClipShape shape;
    shape.essenceFormat = 3;
    shape.rateNumerator = rate.numerator;
    shape.rateDenominator = rate.denominator;
    shape.duration = static_cast<long long>(pictures);
    shape.channels = 8;
    shape.width = 352;
    shape.storedHeight = 288;
    shape.progressive = true;
    clip.file->metadata = clipMetadata(shape);
    (*clip.file->metadata)["DecoderSpecificInfo"] = Foundation::Data(clip.decoderInfo);

    // Both counters run on over the whole clip, so that timecodes and sound continue from one unit
    // into the next.
    std::size_t slot = 0;
    std::size_t soundAt = 0;
    for (std::size_t first = 0; first < packets.size(); first += rate.packetsPerUnit) {
        ProxyPackage package;
        // The last unit may get fewer packets than the others, and with them fewer frames and less
        // sound.
        std::size_t const count = std::min(rate.packetsPerUnit, packets.size() - first);
        for (std::size_t p = 0; p < count; ++p)
            package.picture.insert(package.picture.end(), packets[first + p].begin(), packets[first + p].end());
        std::size_t const unitPictures = count * rate.pictureSlots;
        package.frames = static_cast<unsigned>(unitPictures);
        // The sound frames that last as long as the unit's pictures at 8000 a second, rounded to
        // the nearest. At 30000/1001, 60 pictures give exactly 16016, while 20 give 5338.67 and so
        // 5339.
        auto const frames = static_cast<std::size_t>(static_cast<double>(static_cast<float>(unitPictures)) * 8000.0 *
                                                         rate.denominator / rate.numerator +
                                                     0.5);
        package.sound.resize(4);
        package.soundKept = 2 * frames;
        for (std::size_t k = 0; k < 4; ++k) {
            // Eight channels of one byte lie in four elements, so a sound frame takes two bytes in
            // each. Another 100 bytes follow that soundKept does not count. They are the same
            // bytes the next unit begins with, so a reader that takes the whole element repeats
            // them. The offset of 1000 * k gives each element other sound, and the modulo starts
            // the fixture again at its end.
            for (std::size_t j = 0; j < 2 * frames + 100; ++j)
                package.sound[k].push_back(alaw[(soundAt + j + 1000 * k) % alaw.size()]);
            // Only the kept part goes into the expected sound, without the surplus at the end of
            // each element.
            clip.sound[k].insert(clip.sound[k].end(), package.sound[k].begin(), package.sound[k].begin() + 2 * frames);
        }
        soundAt += 2 * frames;
        // The package is copied here because it is itself moved into the clip below.
        Foundation::Dictionary unit = editUnit(package.picture, package.sound);
        std::vector<std::shared_ptr<PaldMXFTimecode>> timecodes;
        // One timecode for each slot, empty ones included. The seconds are not carried into
        // minutes, so the clip has to stay under a minute: slot 55 at 25 a second is 10:00:02:05.
        for (std::size_t i = 0; i < unitPictures; ++i, ++slot)
            timecodes.push_back(std::make_shared<PaldMXFTimecodeImpl>(
                10, 0, static_cast<int>(slot) / rate.timecodeRate, static_cast<int>(slot) % rate.timecodeRate));
        PaldMXFEssenceMutators::setTimecodes(unit, timecodes);
        clip.file->units.push_back(std::move(unit));
        clip.packages.push_back(std::move(package));
    }
    clip.units = clip.file->units.size();
    return clip;
}

std::vector<KLVAt> klvItems(std::string const& bytes)
{
    std::vector<KLVAt> out;
    std::size_t at = 0;
    auto const byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    // An item needs its 16-byte key and at least one length byte; a shorter rest ends the walk.
    while (at + 17 <= bytes.size()) {
        KLVAt item{at, {}, 0, 0};
        std::array<unsigned char, 16> key{};
        for (std::size_t i = 0; i < 16; ++i)
            key[i] = byte(at + i);
        item.key = KLVKey(key);
        std::size_t p = at + 16;
        std::size_t length = byte(p++);
        // Below 0x80 the byte is the length itself. Otherwise its low seven bits say how many
        // big-endian length bytes follow: 0x83 0x00 0x01 0x00 is 256, with the value starting 20
        // bytes into the item. The check on p stops at the end of truncated input.
        if (length & 0x80) {
            std::size_t const n = length & 0x7F;
            length = 0;
            for (std::size_t i = 0; i < n && p < bytes.size(); ++i)
                length = (length << 8) | byte(p++);
        }
        item.valueOffset = p;
        item.length = length;
        out.push_back(item);
        // The length is not held against the input: an item whose value runs past the end is still
        // listed, and the walk then stops.
        at = p + length;
    }
    return out;
}

namespace {

unsigned char bcd(int value)
{
    // Takes 0 to 99, one decimal digit in each half of the byte: 47 becomes 0x47.
    return static_cast<unsigned char>((value / 10) << 4 | value % 10);
}

// The picture descriptor of the model takes the decoder configuration.
void setDecoderInfo(Preface const& preface, std::vector<std::uint8_t> const& info)
{
    std::shared_ptr<ContentStorage const> const storage = preface.contentStorage();
    for (std::size_t i = 0; i < storage->countPackages(); ++i) {
        // Packages that are not source packages, or whose descriptor is not a multiple one, have
        // nothing to change and are passed over.
        auto const package = std::dynamic_pointer_cast<SourcePackage const>(storage->getPackage(i));
        if (!package)
            continue;
        auto const multiple = std::dynamic_pointer_cast<MultipleDescriptor const>(package->descriptor());
        if (!multiple)
            continue;
        for (std::size_t j = 0; j < multiple->countSubDescriptors(); ++j) {
            std::shared_ptr<FileDescriptor const> const sub = multiple->getSubDescriptor(j);
            // Only a descriptor that already has the property gets the new value, which leaves the
            // other tracks' descriptors alone. The model hands them out as const, hence the cast
            // to change them in place.
            if (sub->hasDarkProperty(ProxyDecoderSpecificInfoKey))
                std::const_pointer_cast<FileDescriptor>(sub)->setDarkProperty(ProxyDecoderSpecificInfoKey, info);
        }
    }
}

std::string writeProxyFile(std::vector<ProxyPackage> const& packages, ProxyFileShape const& shape,
                           MXFIndexTableSegment const& index)
{
    // The model's duration is in pictures, whereas the index built by writeProxyClip counts
    // packages.
    unsigned duration = 0;
    for (ProxyPackage const& package : packages)
        duration += package.frames;
    auto record = std::make_shared<PaldDefaultMetadata>();
    record->productIdentification.companyName = L"Skiffa";
    record->productIdentification.productName = L"Proxy tests";
    record->productIdentification.versionString = L"1";
    record->essenceFormat = PaldEssenceFormat::Proxy;
    record->editRate = shape.editRate;
    record->bitRate = proxyBitRate();
    record->progressive = true;
    // The builder knows the film rate's pictures as wide ones only.
    record->aspectRatio = shape.aspectRatio.denominator != 0          ? shape.aspectRatio
                          : shape.editRate.numerator == 24000 ? MXFRational{16, 9}
                                                                : MXFRational{4, 3};
    record->channelCount = 8;
    record->quantizationBits = 8;
    record->duration = duration;
    std::shared_ptr<Preface> const model = createPaldMetadataModel(record);
    if (!shape.decoderInfo.empty())
        setDecoderInfo(*model, shape.decoderInfo);

    auto out = std::make_shared<std::ostringstream>();
    std::shared_ptr<PaldWriter> const writer = createPaldWriter(out);
    MXFStructureHandler& structure = writer->getStructureHandler();
    MXFGCStructureHandler& body = writer->getGCStructureHandler();
    MXFGCEssenceHandler& essence = writer->getGCEssenceHandler();
    MXFGDProxySystemHandler& proxy = writer->getGDProxySystemHandler();

    // One value describes all three partitions in turn. Fields keep their setting from one to the
    // next, so what a partition does not hold has to be set back to zero before it starts.
    MXFPartitionValue value;
    // Proxy files are not aligned.
    value.kagSize = 0;
    value.operationalPattern = ProxyOperationalPattern;
    value.essenceContainers = getEssenceContainers(PaldEssenceFormat::Proxy, proxyBitRate(), record->editRate);
    value.headerByteCount = 16384;
    // The stream numbers, 1 for the index and 2 for the body, must agree with those writeProxyClip
    // puts into the index segment.
    value.indexSID = 1;
    value.indexByteCount = 512;
    structure.startStream();
    structure.startPartition(HeaderClosedCompletePartitionPackKey, value, 0);
    PaldMetadataHandler& metadata = writer->getMetadataHandler();
    metadata.startMetadata();
    metadata.model({model});
    metadata.endMetadata();
    MXFIndexHandler& indexes = writer->getIndexHandler();
    indexes.startIndex();
    indexes.handle(index);
    indexes.endIndex();
    structure.endPartition(HeaderClosedCompletePartitionPackKey);

    // The header metadata and the index lie in the header partition only, so the body partition
    // declares neither.
    value.headerByteCount = 0;
    value.indexSID = 0;
    value.indexByteCount = 0;
    value.bodySID = 2;
    structure.startPartition(BodyClosedCompletePartitionPackKey, value, 0);
    body.start(0);
    // The disc's proxies give their elements 8-octet lengths: the value
    // starts 24 octets into the element.
    essence.lengthForm(0x87);
    // Counts pictures across all packages, so the timecodes do not start again with each one.
    int counted = 0;
    for (ProxyPackage const& package : packages) {
        std::vector<MXFGDProxyTimecode> timecodes;
        for (unsigned f = 0; f < package.frames; ++f, ++counted) {
            int const seconds = counted / shape.timecodeRate;
            // Frames, seconds, minutes and hours, each in BCD. At 25 a second picture 1530 is
            // second 61 and frame 5, which gives 0x05, 0x01, 0x01, 0x10.
            timecodes.push_back({bcd(counted % shape.timecodeRate), bcd(seconds % 60), bcd(seconds / 60 % 60), bcd(10),
                                 0, 0, 0, 0});
        }
        // Each package has its system item first, then the picture, then the sound. writeProxyClip
        // relies on this order when it looks for the elements around each picture.
        body.startContentPackage();
        body.startElement();
        proxy.proxyMetadata(package.frames, timecodes);
        body.endElement();
        body.startElement();
        essence.pictureElement(MPEGFrameWrappedPictureElementKey, package.picture.data(), package.picture.size());
        body.endElement();
        for (std::size_t e = 0; e < package.sound.size(); ++e) {
            body.startElement();
            // The last octet numbers the sound elements from 1. Octet 12, here 0x16, is the one by
            // which writeProxyClip recognizes sound.
            essence.soundElement(createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01,
                                              0x16, 0x04, 0x0A, static_cast<std::uint8_t>(e + 1)),
                                 package.sound[e].data(), package.sound[e].size());
            body.endElement();
        }
        body.endContentPackage();
    }
    body.end();
    structure.endPartition(BodyClosedCompletePartitionPackKey);

    value.bodySID = 0;
    structure.startPartition(FooterClosedCompletePartitionPackKey, value, 0);
    structure.endPartition(FooterClosedCompletePartitionPackKey);
    // The writer's random index pack lists the partitions it wrote.
    structure.randomIndex({});
    structure.endStream();
    // The text is taken only once the stream has ended, so that the footer and the random index
    // are in it.
    return out->str();
}

} // namespace

std::string writeProxyClip(std::vector<ProxyPackage> const& packages, ProxyFileShape const& shape)
{
    // The index states a single size for all packages and the offsets of one, so it would point to
    // wrong places if the element sizes varied.
    for (ProxyPackage const& package : packages) {
        EXPECT_EQ(package.picture.size(), packages.front().picture.size());
        EXPECT_EQ(package.sound.size(), 4u);
        for (std::size_t e = 0; e < package.sound.size() && e < packages.front().sound.size(); ++e)
            EXPECT_EQ(package.sound[e].size(), packages.front().sound[e].size());
    }
    // The first pass, with an index of the same size, finds where the
    // elements lie; the second writes the index that says so.
    MXFIndexTableSegment segment;
    // The disc counts a proxy's index in edit units of two seconds (1001/500
    // at the NTSC rates), whatever its packages hold.
    segment.indexEditRate = shape.editRate.numerator == 25 ? MXFRational{1, 2} : MXFRational{500, 1001};
    // One index unit for each package, whatever number of pictures it holds.
    segment.indexDuration = static_cast<std::int64_t>(packages.size());
    segment.indexSID = 1;
    segment.bodySID = 2;
    // Six entries for the system item, the picture and the four sound elements. They exist in the
    // first pass with zero offsets, so filling them in later does not move anything.
    segment.deltaEntryArray.resize(6);
    std::string const first = writeProxyFile(packages, shape, segment);
    KLVKey const fill = createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x02, 0x03, 0x01, 0x02, 0x10, 0x01,
                                     0x00, 0x00, 0x00);
    // Per content package: its start (the system item, or the fill before
    // it) and its six elements.
    std::vector<std::vector<std::size_t>> elements;
    std::vector<KLVAt> const all = klvItems(first);
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].key == MPEGFrameWrappedPictureElementKey) {
            // Steps back from the picture over any fill to the nearest other item, the system item
            // that opens the package. There is one to find because the header partition and the
            // system item precede the first picture.
            std::size_t s = i - 1;
            while (s > 0 && all[s].key == fill)
                --s;
            std::vector<std::size_t> at{all[s].offset, all[i].offset};
            // Collects the sound items after the picture until six offsets are there, so the
            // search does not run on into later packages when all four are present.
            for (std::size_t j = i + 1; j < all.size() && at.size() < 6; ++j)
                if (all[j].key.octets()[12] == 0x16)
                    at.push_back(all[j].offset);
            elements.push_back(at);
        }
    EXPECT_EQ(elements.size(), packages.size());
    // The distance between packages takes two of them to measure. With fewer, the file of the
    // first pass is returned, its index offsets still zero.
    if (elements.size() < 2 || elements.front().size() < 6)
        return first;
    // From the start of one package to the start of the next, any fill between included: starts at
    // 20000 and 90000 give 70000.
    segment.editUnitByteCount = static_cast<std::uint32_t>(elements[1][0] - elements[0][0]);
    // Offsets are relative to the package's start, so the first is 0; a picture at 20500 in a
    // package at 20000 gets 500. The first package stands for the others.
    for (std::size_t k = 0; k < 6; ++k)
        segment.deltaEntryArray[k].elementDelta = static_cast<std::uint32_t>(elements[0][k] - elements[0][0]);
    return writeProxyFile(packages, shape, segment);
}
