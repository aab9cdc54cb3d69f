/*
 * Builds small card clips for tests: ffmpeg makes the picture and sound essence, and the code here
 * wraps it in hand-written MP4 boxes and an XML metadata document. makeCardClip cuts the essence
 * into interleaved chunks, computes the sample tables from the same counts, builds moov twice to
 * settle the offsets and writes the file. The CardClip it returns records where the pictures and
 * chunks went, so a test can compare a reader's answers with them. The metadata document and the
 * sdtp byte can also be made on their own.
 */
#include "WexoFile/TestSupport/CardClip.h"

#include "QuickTime/AtomWriter.h"
#include "TestSupport/Command.h"
#include "TestSupport/Essence.h"
#include "TestSupport/Fixtures.h"
#include "ZentSDK/XML/NonRealTimeMetaManager.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

using QuickTime::fourCC;
using QuickTime::detail::appendBE;
using QuickTime::detail::appendBytes;
using QuickTime::detail::appendText;
using QuickTime::detail::Atom;
using QuickTime::detail::Bytes;
using QuickTime::detail::MemorySink;
using namespace ZENTCORE::GDXML;

namespace {

[[noreturn]] void refuse(std::string const& why)
{
    throw std::runtime_error("makeCardClip: " + why);
}

// A file that ffmpeg makes once into the build tree's fixture folder.
std::string cachedEssence(std::string const& name, std::string const& arguments)
{
    std::string const folder = fixturePath("card-essence");
    std::filesystem::create_directories(folder);
    std::string const path = folder + "/" + name;
    // An existing file is taken by its name alone, so the name has to tell apart any two argument
    // strings that a caller may pass.
    if (std::filesystem::exists(path))
        return path;
    // The callback can return only success or failure, so the command's text is carried out
    // through this variable for the refusal message.
    std::string failure;
    if (!placeFile(path, [&](std::string const& part) {
            auto const result =
                runCommand("ffmpeg -hide_banner -loglevel error -y " + arguments + " '" + part + "'", true);
            failure = result.text;
            return result.status == 0;
        }))
        refuse("ffmpeg failed: " + failure);
    return path;
}

// 48 kHz samples before frame n, by the cadence of the rate; other sample
// rates as the whole samples before the frame's start time.
std::uint64_t samplesBefore(CardClipSpec const& spec, unsigned sampleRate, std::uint64_t n)
{
    if (sampleRate == 48000 && spec.rateDenominator == 1001 &&
        (spec.rateNumerator == 30000 || spec.rateNumerator == 60000)) {
        // At 30000/1001 a frame lasts 48000 * 1001 / 30000 = 1601.6 samples, so whole samples come
        // out even only after five frames, at 8008. At 60000/1001 the frame is 800.8 samples and
        // five make 4004. The tables hold the starts within one such group: rounded to nearest for
        // the first rate (4804.8 gives 4805), rounded down for the second (1601.6 gives 1601).
        // Frame 7 at 30000/1001 starts at 8008 * 1 + 3203 = 11211.
        std::uint64_t const perFive = spec.rateNumerator == 30000 ? 8008 : 4004;
        static constexpr std::uint64_t starts30[5]{0, 1602, 3203, 4805, 6406};
        static constexpr std::uint64_t starts60[5]{0, 800, 1601, 2402, 3203};
        std::uint64_t const* const starts = spec.rateNumerator == 30000 ? starts30 : starts60;
        std::uint64_t const phase = n % 5;
        return perFive * (n / 5) + starts[phase];
    }
    return n * sampleRate * spec.rateDenominator / spec.rateNumerator;
}

// Builds a box body from (value, byte width) pairs in file order, so a box's layout reads as one
// list. The widths must add up to the size that the format expects, because nothing here checks
// them.
Bytes payload(std::initializer_list<std::pair<std::uint64_t, std::size_t>> fields)
{
    Bytes bytes;
    for (auto const& [value, width] : fields)
        appendBE(bytes, value, width);
    return bytes;
}

Bytes zeros(std::size_t count)
{
    return Bytes(count, 0);
}

void appendMatrix(Bytes& out)
{
    for (std::uint32_t value : {0x00010000u, 0u, 0u, 0u, 0x00010000u, 0u, 0u, 0u, 0x40000000u})
        appendBE(out, value, 4);
}

Atom handler(char const (&subtype)[5], std::string const& name)
{
    Bytes bytes = payload({{0, 4}, {fourCC("mhlr"), 4}, {fourCC(subtype), 4}, {0, 4}, {0, 4}, {0, 4}});
    // The name is a counted string, one length byte and then the text, so it must stay below 256
    // characters.
    bytes.push_back(static_cast<std::uint8_t>(name.size()));
    appendText(bytes, name);
    return Atom(fourCC("hdlr"), bytes);
}

Atom trackHeader(unsigned id, std::uint64_t duration, bool sound, unsigned width, unsigned height)
{
    Bytes bytes = payload({{0x000007, 4}, {0, 4}, {0, 4}, {id, 4}, {0, 4}, {duration, 4}, {0, 8}, {0, 2}, {0, 2},
                           {sound ? 0x0100u : 0u, 2}, {0, 2}});
    appendMatrix(bytes);
    appendBE(bytes, std::uint64_t{width} << 16, 4);
    // Width and height are 16.16 fixed point, hence the shift: 1920 is stored as 0x07800000. Sound
    // tracks pass 0 for both.
    appendBE(bytes, std::uint64_t{height} << 16, 4);
    return Atom(fourCC("tkhd"), bytes);
}

Atom mediaHeader(unsigned timeScale, std::uint64_t duration)
{
    return Atom(fourCC("mdhd"), payload({{0, 4}, {0, 4}, {0, 4}, {timeScale, 4}, {duration, 4}, {0x55C4, 2}, {0, 2}}));
}

Atom dataInformation()
{
    // One entry of 12 bytes: size, type and flags. The flag 1 says that the media is in this same
    // file, so no location string follows.
    Bytes dref = payload({{0, 4}, {1, 4}, {12, 4}, {fourCC("url "), 4}, {1, 4}});
    return Atom(fourCC("dinf"), std::vector<Atom>{Atom(fourCC("dref"), dref)});
}

// (first chunk, samples per chunk) runs of per-chunk counts.
Atom sampleToChunk(std::vector<std::uint64_t> const& perChunk)
{
    // A run starts only where the count changes, and chunks are numbered from 1. Counts of 12, 12
    // and 6 give the runs (1, 12) and (3, 6); a reader takes chunk 2 from the first run. The third
    // field written below is the sample description index, 1 because each track has a single
    // description.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> runs;
    for (std::size_t c = 0; c < perChunk.size(); ++c)
        if (runs.empty() || runs.back().second != perChunk[c])
            runs.emplace_back(c + 1, perChunk[c]);
    Bytes bytes = payload({{0, 4}, {runs.size(), 4}});
    for (auto const& [first, count] : runs) {
        appendBE(bytes, first, 4);
        appendBE(bytes, count, 4);
        appendBE(bytes, 1, 4);
    }
    return Atom(fourCC("stsc"), bytes);
}

Atom chunkOffsets(std::vector<std::uint64_t> const& offsets)
{
    Bytes bytes = payload({{0, 4}, {offsets.size(), 4}});
    // Offsets take four bytes, so a clip must stay below 4 GiB. The fixed width also keeps the box
    // the same size whatever the offsets are, which makeCardClip relies on.
    for (std::uint64_t offset : offsets)
        appendBE(bytes, offset, 4);
    return Atom(fourCC("stco"), bytes);
}

// The descriptor's tag and length, the length in one byte or four.
void appendDescriptor(Bytes& out, std::uint8_t tag, std::size_t length, bool longLengths)
{
    out.push_back(tag);
    // In the long form, a set high bit says that another length byte follows, so 0x80 0x80 0x80 13
    // still means 13. Either way the length has to fit the seven bits of the last byte; the
    // largest used here is 27.
    if (longLengths) {
        out.insert(out.end(), {0x80, 0x80, 0x80});
    }
    out.push_back(static_cast<std::uint8_t>(length));
}

// Nests the descriptors from the inside out, because each length must be known before the bytes it
// covers are appended. The decoder configuration is 13 bytes; the enclosing descriptor then holds
// 21 bytes with short lengths and 27 with long ones. The sizes of the esds box and the sample
// entry are likewise taken from the finished bytes, plus 8 for size and type.
Bytes videoDescription(CardClipSpec const& spec)
{
    bool const longLengths = spec.longDescriptorLengths;
    std::uint32_t const bitRate = spec.megabitsPerSecond * 1000000;
    Bytes decoderConfig = payload({{0x61, 1}, {0x11, 1}, {0, 3}, {bitRate, 4}, {bitRate, 4}});
    Bytes es = payload({{1, 2}, {0, 1}});
    appendDescriptor(es, 0x04, decoderConfig.size(), longLengths);
    appendBytes(es, decoderConfig);
    appendDescriptor(es, 0x06, 1, longLengths);
    es.push_back(0x02);
    Bytes esds = payload({{0, 4}});
    appendDescriptor(esds, 0x03, es.size(), longLengths);
    appendBytes(esds, es);

    Bytes entry = payload({{0, 6}, {1, 2}, {0, 2}, {0, 2}, {0, 12}, {spec.width, 2}, {spec.height, 2},
                           {0x00480000, 4}, {0x00480000, 4}, {0, 4}, {1, 2}});
    Bytes name(32, 0);
    appendBytes(entry, name);
    appendBE(entry, 24, 2);
    appendBE(entry, 0xFFFF, 2);
    appendBE(entry, esds.size() + 8, 4);
    appendBE(entry, fourCC("esds"), 4);
    appendBytes(entry, esds);

    Bytes stsd = payload({{0, 4}, {1, 4}, {entry.size() + 8, 4}, {fourCC("mp4v"), 4}});
    appendBytes(stsd, entry);
    return stsd;
}

Bytes soundDescription(CardSoundTrack const& track)
{
    return payload({{0, 4}, {1, 4}, {36, 4}, {fourCC("twos"), 4}, {0, 6}, {1, 2}, {0, 2}, {0, 2}, {0, 4},
                    {track.channels, 2}, {16, 2}, {0, 2}, {0, 2}, {std::uint64_t{track.sampleRate} << 16, 4}});
}

// The LTC value `frames` pictures after `start`: the timecode counts tcFps
// a second whatever the picture rate (two pictures a count at 59.94p), and
// keeps the start's flag bits. Drop-frame counting is not applied: the
// fixtures' clips are shorter than a minute.
std::array<unsigned char, 4> cardLtcAfter(std::array<unsigned char, 4> const& start, CardClipSpec const& spec,
                                          unsigned frames)
{
    auto const fromBCD = [](unsigned char byte) { return unsigned(byte >> 4) * 10 + (byte & 0x0F); };
    auto const toBCD = [](unsigned value) { return static_cast<unsigned char>((value / 10) << 4 | value % 10); };
    unsigned const fps = std::max(1u, spec.tcFps);
    // The picture rate rounded to a whole number: 60000/1001 gives 60. With a tcFps of 30, ten
    // pictures then advance the count by 10 * 30 / 60 = 5. Where the timecode rate is the higher
    // one, min() keeps the advance at one count per picture.
    unsigned const nominal = std::max(1u, (spec.rateNumerator + spec.rateDenominator / 2) / spec.rateDenominator);
    // The bytes run frames, seconds, minutes, hours in BCD. Each is masked first, because its top
    // bits are flags and would otherwise be read as part of the tens digit.
    unsigned long total = ((fromBCD(start[3] & 0x3F) * 60ul + fromBCD(start[2] & 0x7F)) * 60 + fromBCD(start[1] & 0x7F)) *
                              fps +
                          fromBCD(start[0] & 0x3F) + frames * std::min(fps, nominal) / nominal;
    // Wraps at midnight: at 30 counts a second, one count after 23:59:59:29 is 00:00:00:00.
    total %= 24ul * 3600 * fps;
    return {static_cast<unsigned char>((start[0] & 0xC0) | toBCD(unsigned(total % fps))),
            static_cast<unsigned char>((start[1] & 0x80) | toBCD(unsigned(total / fps % 60))),
            static_cast<unsigned char>((start[2] & 0x80) | toBCD(unsigned(total / fps / 60 % 60))),
            static_cast<unsigned char>((start[3] & 0xC0) | toBCD(unsigned(total / fps / 3600)))};
}

} // namespace

std::vector<unsigned char> cardMetadataDocument(CardClipSpec const& spec, UMID const& umid, unsigned frames)
{
    // A document given in the spec is returned byte for byte, so the UMID, timecode, format,
    // withUmid and padding settings have no effect on it.
    if (spec.document)
        return std::vector<unsigned char>(spec.document->begin(), spec.document->end());
    NonRealTimeMetaManager manager;
    manager.createChildElements();
    auto const root = manager.getRoot();
    root->getTargetMaterial()->setUmidRef(umid);
    root->getDuration()->setValue(frames);
    auto const table = root->getLtcChangeTable();
    table->setTcFps(static_cast<unsigned char>(spec.tcFps));
    table->setHalfStep(false);
    auto const change = [&](unsigned frame, std::array<unsigned char, 4> const& value, wchar_t const* status) {
        auto entry = std::make_shared<NS_NRTMETA::LtcChangeElement>();
        entry->setFrameCount(frame);
        entry->setValue(std::vector<unsigned char>(value.begin(), value.end()));
        entry->setStatus(std::wstring(status));
        table->push_backChange(entry);
    };
    // A camera closes the run at the last frame, as a reader needs it to:
    // a run that no entry follows covers nothing.
    if (spec.startLtc) {
        change(0, *spec.startLtc, L"increment");
        // For 300 frames the entries stand at frames 0 and 299. A clip of one frame gets just the
        // first, since both would fall on frame 0.
        if (frames > 1)
            change(frames - 1, cardLtcAfter(*spec.startLtc, spec, frames - 1), L"end");
    }
    _ZENT_TIMESTAMP const created{0, 2009, 6, 1, 10, 0, 0, 0};
    root->getCreationDate()->setValue(created);
    root->setLastUpdateAttribute(created);
    // An empty rate text leaves out the whole video format element, which gives a document without
    // a frame rate.
    if (!spec.formatFps.empty()) {
        auto format = std::make_shared<NS_NRTMETA::VideoFormatElement>();
        format->createChildElements();
        format->getVideoFrame()->setFormatFps(spec.formatFps);
        format->getVideoFrame()->setVideoCodec(spec.width == 1280   ? NS_VIDEOCODEC::VIDEOCODEC_MPEG2HD35_1280_720_MP_HL
                                               : spec.width == 1440 ? NS_VIDEOCODEC::VIDEOCODEC_MPEG2HD25_1440_1080_MP_HL
                                                                    : NS_VIDEOCODEC::VIDEOCODEC_MPEG2HD35_1920_1080_MP_HL);
        root->setVideoFormat(format);
    }
    std::ostringstream out;
    manager.serialize(out, nullptr);
    std::string text = out.str();
    if (!spec.withUmid) {
        // The writer insists on the attribute: take it out of the text.
        auto const at = text.find(" umidRef=\"");
        if (at == std::string::npos)
            refuse("no umidRef written");
        // The searched text is 10 characters long, so at + 10 is the first character of the value.
        // The erase runs from the leading space through the closing quote, which keeps the XML
        // well formed.
        text.erase(at, text.find('"', at + 10) + 1 - at);
    }
    // Added after serialization, so the padding lies behind the root element as trailing bytes of
    // the stored document.
    text += spec.documentPadding;
    return std::vector<unsigned char>(text.begin(), text.end());
}

// Gives a picture's sdtp byte, made of two-bit fields. 0x26 is 00 10 01 10: the picture depends on
// no other and others depend on it. A P picture's 0x16 changes the second field to 01, as it needs
// another picture. A B picture's 0x1A also has 10 in the third field, as none depends on it. Other
// types give 0, meaning unknown.
unsigned char cardDependencyByte(char type)
{
    switch (type) {
    case 'I':
        return 0x26;
    case 'P':
        return 0x16;
    case 'B':
        return 0x1A;
    default:
        return 0;
    }
}

CardClip makeCardClip(CardClipSpec const& spec, std::string const& path)
{
    CardClip clip;
    clip.path = path;
    clip.spec = spec;
    // Zeros are refused first because the code below divides by the frame count and the rate, and
    // a GOP of 0 would make a default chunk without samples.
    if (spec.frames == 0 || spec.gop == 0 || spec.rateNumerator == 0 || spec.rateDenominator == 0)
        refuse("no frames");

    // The essence.
    std::string const rate = std::to_string(spec.rateNumerator) + "/" + std::to_string(spec.rateDenominator);
    std::string const size = std::to_string(spec.width) + "x" + std::to_string(spec.height);
    std::string const bitRate = std::to_string(spec.megabitsPerSecond) + "M";
    // The name carries the spec values that shape the picture essence, because cachedEssence
    // reuses a file by name. A new spec value that changes the ffmpeg arguments must be added here
    // too, or an older file would be taken for it.
    std::string const videoName = "v_" + size + "_" + std::to_string(spec.rateNumerator) + "_" +
                                  std::to_string(spec.rateDenominator) + (spec.interlaced ? "i" : "p") + "_" +
                                  bitRate + "_" + std::to_string(spec.frames) + "_g" + std::to_string(spec.gop) +
                                  ".m2v";
    std::string const videoFile = cachedEssence(
        videoName, "-f lavfi -i testsrc=size=" + size + ":rate=" + rate + " -frames:v " +
                       std::to_string(spec.frames) + " -c:v mpeg2video -pix_fmt yuv420p -b:v " + bitRate +
                       " -maxrate " + bitRate + " -bufsize 9781248 -g " + std::to_string(spec.gop) +
                       " -bf 2 -sc_threshold 1000000000" + (spec.interlaced ? " -flags +ilme+ildct -top 1" : "") +
                       " -f mpeg2video");
    std::vector<unsigned char> const video = readFileBytes(videoFile);
    std::vector<EssenceFrame> const essence = mpeg2Frames(video);
    // The tables below index the essence by frame number, so one picture too few would be read
    // past the end.
    if (essence.size() != spec.frames)
        refuse("ffmpeg made " + std::to_string(essence.size()) + " pictures");

    unsigned const tracks = static_cast<unsigned>(spec.sound.size());
    for (unsigned k = 0; k < tracks; ++k) {
        auto const& track = spec.sound[k];
        // A tone of its own on every channel.
        std::string expressions;
        // Track 0 gets 400 and 550 Hz, track 1 gets 700 and 850 Hz. The step of two channels per
        // track keeps the tones distinct for mono and stereo tracks.
        for (unsigned c = 0; c < track.channels; ++c)
            expressions.append(c ? "|" : "")
                .append("0.5*sin(2*PI*")
                .append(std::to_string(400 + 150 * (2 * k + c)))
                .append("*t)");
        std::uint64_t const samples = samplesBefore(spec, track.sampleRate, spec.frames);
        std::string const name = "a_" + std::to_string(k) + "_" + std::to_string(track.channels) + "_" +
                                 std::to_string(track.sampleRate) + "_" + std::to_string(samples) + ".pcm";
        std::string const file = cachedEssence(
            name, "-f lavfi -i \"aevalsrc=exprs=" + expressions + ":s=" + std::to_string(track.sampleRate) +
                      ",atrim=end_sample=" + std::to_string(samples) + "\" -c:a pcm_s16be -f s16be");
        clip.pcm.push_back(readFileBytes(file));
        // Two bytes per sample and channel. The exact size matters because the sound is later cut
        // out of this buffer by computed positions without further checks.
        if (clip.pcm.back().size() != samples * track.channels * 2)
            refuse("ffmpeg made too little sound");
    }

    // Chunks: the essence's chunks, then (for a longer table) the same
    // chunks again.
    std::vector<std::uint64_t> perChunk;
    {
        // Runs are (first chunk, pictures per chunk), counted from 1, and the last one that has
        // begun wins, so they belong in ascending order. With 30 frames and the runs (1, 12) and
        // (2, 10), the chunks hold 12, 10 and 8 pictures, the last cut to what is left.
        auto runs = spec.chunkRuns;
        if (runs.empty())
            runs.emplace_back(1, spec.gop);
        std::uint64_t placed = 0;
        for (std::size_t c = 0; placed < spec.frames; ++c) {
            std::uint64_t count = 0;
            for (auto const& [first, samples] : runs)
                if (c + 1 >= first)
                    count = samples;
            // A count of 0 would place nothing and the loop would not end. It also arises when no
            // run starts at chunk 1.
            if (count == 0)
                refuse("a chunk run without samples");
            count = std::min<std::uint64_t>(count, spec.frames - placed);
            perChunk.push_back(count);
            placed += count;
        }
    }
    std::size_t const essenceChunks = perChunk.size();
    // A longer table lists the same essence several times, while mdat holds it once: 60 table
    // frames over 30 pictures point at each picture twice.
    unsigned const tableFrames = spec.tableFrames != 0 ? spec.tableFrames : spec.frames;
    if (tableFrames % spec.frames != 0)
        refuse("a longer table must repeat the essence whole");

    // The media's time scale and sample duration.
    clip.timeScale = spec.rateDenominator == 1001 ? spec.rateNumerator : spec.rateNumerator * 1000;
    clip.sampleDuration = spec.rateDenominator == 1001 ? 1001 : 1000 * spec.rateDenominator;
    // The largest number of places by which a picture is decoded later than it is shown. For the
    // decoding order I0 P3 B1 B2, B1 is third in line but shown second, so the shift is 1. Added
    // to the composition offsets, it keeps them from going negative.
    std::int64_t shift = 0;
    for (std::size_t n = 0; n < essence.size(); ++n)
        shift = std::max<std::int64_t>(shift, static_cast<std::int64_t>(n) - essence[n].displayIndex);
    clip.shift = static_cast<unsigned>(shift);

    // The document, and the boxes: mdat's place depends on moov's size,
    // which does not depend on the offsets (all 32-bit), so moov is laid
    // out once with offsets relative to mdat's payload, then again.
    clip.umid = UMID(UMID::MixedComponents, UMID::Basic);
    // Made once, before the boxes: moov carries this document, so both builds must contain the
    // same bytes to have the same size.
    clip.document = cardMetadataDocument(spec, clip.umid, tableFrames);
    Atom const ftyp(fourCC("ftyp"), payload({{fourCC("mp42"), 4}, {1, 4}, {fourCC("mp42"), 4}, {fourCC("isom"), 4}}));

    // mdat's payload, relative offsets of every chunk.
    Bytes mdat;
    std::vector<std::uint64_t> videoChunkAt;
    std::vector<std::vector<std::uint64_t>> soundChunkAt(tracks);
    std::vector<std::vector<std::uint64_t>> soundPerChunk(tracks);
    std::vector<std::uint64_t> pictureAt(essence.size());
    {
        std::uint64_t first = 0;
        // Each picture chunk is followed by one chunk per sound track covering the same frames. At
        // 25 pictures a second, a first chunk of 12 pictures goes with samples 0 to 23040 of a 48
        // kHz track. The next chunk starts at the sample where this one ended, so none is lost or
        // repeated by rounding.
        for (std::size_t c = 0; c < essenceChunks; ++c) {
            videoChunkAt.push_back(mdat.size());
            for (std::uint64_t n = first; n < first + perChunk[c]; ++n) {
                pictureAt[n] = mdat.size();
                mdat.insert(mdat.end(), video.begin() + static_cast<std::ptrdiff_t>(essence[n].offset),
                            video.begin() + static_cast<std::ptrdiff_t>(essence[n].offset + essence[n].size));
            }
            for (unsigned k = 0; k < tracks; ++k) {
                auto const& track = spec.sound[k];
                std::uint64_t const from = samplesBefore(spec, track.sampleRate, first);
                std::uint64_t const to = samplesBefore(spec, track.sampleRate, first + perChunk[c]);
                soundChunkAt[k].push_back(mdat.size());
                soundPerChunk[k].push_back(to - from);
                auto const& pcm = clip.pcm[k];
                mdat.insert(mdat.end(), pcm.begin() + static_cast<std::ptrdiff_t>(from * track.channels * 2),
                            pcm.begin() + static_cast<std::ptrdiff_t>(to * track.channels * 2));
            }
            first += perChunk[c];
        }
    }
    std::size_t const repeats = tableFrames / spec.frames;
    // In clip.timeScale units, which the movie header and the video media header share, so one
    // number serves both as well as the track headers and the edit. Sound media headers count in
    // their own sample rate instead.
    std::uint64_t const duration = std::uint64_t{tableFrames} * clip.sampleDuration;

    // Builds the complete moov for a payload starting at `base`. Only the chunk offsets depend on
    // `base`, so two calls with different values give boxes of equal size.
    auto const buildMoov = [&](std::uint64_t base) {
        // The video track.
        std::vector<std::uint64_t> tableChunks;
        std::vector<std::uint64_t> tablePerChunk;
        Bytes stsz = payload({{0, 4}, {0, 4}, {tableFrames, 4}});
        Bytes sdtp = payload({{0, 4}});
        // Sync entries are gathered apart from their box because their count, written before them,
        // is known only after the loop. Sample numbers start at 1.
        Bytes stss;
        std::uint32_t syncCount = 0;
        std::vector<std::pair<std::uint32_t, std::int32_t>> ctts;
        for (std::size_t r = 0; r < repeats; ++r)
            for (std::size_t c = 0; c < essenceChunks; ++c) {
                tableChunks.push_back(base + videoChunkAt[c]);
                tablePerChunk.push_back(perChunk[c]);
            }
        for (unsigned n = 0; n < tableFrames; ++n) {
            auto const& picture = essence[n % spec.frames];
            appendBE(stsz, picture.size, 4);
            sdtp.push_back(cardDependencyByte(picture.type));
            if (picture.type == 'I') {
                appendBE(stss, n + 1, 4);
                ++syncCount;
            }
            std::int64_t const frameOffset =
                picture.displayIndex - static_cast<std::int64_t>(n % spec.frames) + clip.shift;
            // With a shift of 1 and a duration of 1001, P3 decoded second gets (3 - 1 + 1) * 1001
            // = 3003 and B1 decoded third gets (1 - 2 + 1) * 1001 = 0. Equal neighbours are merged
            // into one (count, offset) entry.
            auto const offset = static_cast<std::int32_t>(frameOffset * clip.sampleDuration);
            if (!ctts.empty() && ctts.back().second == offset)
                ++ctts.back().first;
            else
                ctts.emplace_back(1, offset);
        }
        Bytes cttsBytes = payload({{0, 4}, {ctts.size(), 4}});
        for (auto const& [count, offset] : ctts) {
            appendBE(cttsBytes, count, 4);
            appendBE(cttsBytes, static_cast<std::uint32_t>(offset), 4);
        }
        Bytes stssBytes = payload({{0, 4}, {syncCount, 4}});
        appendBytes(stssBytes, stss);
        Atom const videoTable(
            fourCC("stbl"),
            std::vector<Atom>{Atom(fourCC("stsd"), videoDescription(spec)),
                              Atom(fourCC("stts"), payload({{0, 4}, {1, 4}, {tableFrames, 4}, {clip.sampleDuration, 4}})),
                              Atom(fourCC("ctts"), cttsBytes), Atom(fourCC("stss"), stssBytes),
                              Atom(fourCC("sdtp"), sdtp), sampleToChunk(tablePerChunk), Atom(fourCC("stsz"), stsz),
                              chunkOffsets(tableChunks)});
        // Starts playback at the shift rather than at 0, which takes back the delay added to the
        // composition offsets: the first picture is shown at the start of the movie.
        Atom const edits(fourCC("edts"),
                         std::vector<Atom>{Atom(fourCC("elst"),
                                                payload({{0, 4}, {1, 4}, {duration, 4},
                                                         {std::uint64_t{clip.shift} * clip.sampleDuration, 4},
                                                         {0x00010000, 4}}))});
        std::vector<Atom> moov;
        Bytes mvhd = payload({{0, 4}, {0, 4}, {0, 4}, {clip.timeScale, 4}, {duration, 4}, {0x00010000, 4},
                              {0x0100, 2}, {0, 10}});
        appendMatrix(mvhd);
        appendBytes(mvhd, zeros(24));
        // The next free track ID: video is 1 and sound takes 2 to tracks + 1.
        appendBE(mvhd, tracks + 2, 4);
        moov.emplace_back(fourCC("mvhd"), mvhd);
        moov.emplace_back(
            fourCC("trak"),
            std::vector<Atom>{
                trackHeader(1, duration, false, spec.width, spec.height), edits,
                Atom(fourCC("mdia"),
                     std::vector<Atom>{
                         mediaHeader(clip.timeScale, duration), handler("vide", "Video"),
                         Atom(fourCC("minf"),
                              std::vector<Atom>{Atom(fourCC("vmhd"), payload({{1, 4}, {0, 8}})), dataInformation(),
                                                videoTable})})});
        // The sound tracks.
        for (unsigned k = 0; k < tracks; ++k) {
            auto const& track = spec.sound[k];
            std::vector<std::uint64_t> chunks;
            std::vector<std::uint64_t> samples;
            std::uint64_t total = 0;
            for (std::size_t r = 0; r < repeats; ++r)
                for (std::size_t c = 0; c < essenceChunks; ++c) {
                    chunks.push_back(base + soundChunkAt[k][c]);
                    samples.push_back(soundPerChunk[k][c]);
                    total += soundPerChunk[k][c];
                }
            // A PCM sample has a fixed size, such as 4 bytes for stereo, so stsz states it once
            // and has no table, and stts needs a single run of duration 1.
            Atom const table(fourCC("stbl"),
                             std::vector<Atom>{Atom(fourCC("stsd"), soundDescription(track)),
                                               Atom(fourCC("stts"), payload({{0, 4}, {1, 4}, {total, 4}, {1, 4}})),
                                               sampleToChunk(samples),
                                               Atom(fourCC("stsz"),
                                                    payload({{0, 4}, {track.channels * 2u, 4}, {total, 4}})),
                                               chunkOffsets(chunks)});
            moov.emplace_back(
                fourCC("trak"),
                std::vector<Atom>{
                    trackHeader(k + 2, duration, true, 0, 0),
                    Atom(fourCC("mdia"),
                         std::vector<Atom>{mediaHeader(track.sampleRate, total), handler("soun", "Sound"),
                                           Atom(fourCC("minf"),
                                                std::vector<Atom>{Atom(fourCC("smhd"), payload({{0, 4}, {0, 4}})),
                                                                  dataInformation(), table})})});
        }
        // Four bytes of version and flags come before the document in the box.
        Bytes xml = payload({{0, 4}});
        appendBytes(xml, clip.document);
        moov.emplace_back(fourCC("meta"),
                          std::vector<Atom>{handler("mp7t", "Metadata"), Atom(fourCC("xml "), xml)});
        return Atom(fourCC("moov"), std::move(moov));
    };

    std::uint64_t const mdatHeader = 8;
    // The first build serves only to measure moov. When moov precedes mdat, its size is part of
    // `base`, so the real offsets can be written only in the second build.
    std::uint64_t const moovSize = buildMoov(0).size();
    std::uint64_t const base = ftyp.size() + (spec.mdatFirst ? 0 : moovSize) + mdatHeader;
    Atom const moov = buildMoov(base);
    Atom const mdatAtom(fourCC("mdat"), mdat);
    MemorySink sink;
    ftyp.write(sink);
    if (!spec.mdatFirst)
        moov.write(sink);
    mdatAtom.write(sink);
    if (spec.mdatFirst)
        moov.write(sink);
    sink.flush();
    // The offsets already written assume both sizes: a moov of another length, or an mdat header
    // longer than 8 bytes, would make them point at the wrong bytes.
    if (moov.size() != moovSize || (mdatAtom.size() != mdat.size() + mdatHeader))
        refuse("box sizes changed");

    // Test programs that run at once make the same clip into the same
    // fixture path: one rewriting it in place would cut it under another.
    if (!placeFile(path, [&](std::string const& part) {
            std::ofstream out(part, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<char const*>(sink.bytes.data()),
                      static_cast<std::streamsize>(sink.bytes.size()));
            // Buffered data may fail to reach the file as late as the flush, so its result decides
            // whether the write counts as done.
            return static_cast<bool>(out.flush());
        }))
        refuse("cannot write " + path);

    // What was put where.
    for (std::size_t r = 0; r < repeats; ++r) {
        for (std::size_t c = 0; c < essenceChunks; ++c) {
            clip.videoChunkOffsets.push_back(base + videoChunkAt[c]);
        }
        // Each repeat lists the same byte offsets again, with display indices moved on by the
        // essence's length: in the second pass over 30 pictures, display index 3 becomes 33.
        for (std::size_t n = 0; n < essence.size(); ++n)
            clip.pictures.push_back({base + pictureAt[n], essence[n].size, essence[n].type,
                                     essence[n].displayIndex + static_cast<std::int64_t>(r * spec.frames)});
    }
    clip.soundChunkOffsets.resize(tracks);
    for (unsigned k = 0; k < tracks; ++k)
        for (std::size_t r = 0; r < repeats; ++r)
            for (std::size_t c = 0; c < essenceChunks; ++c)
                clip.soundChunkOffsets[k].push_back(base + soundChunkAt[k][c]);
    return clip;
}
