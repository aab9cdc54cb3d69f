/*
 * Turns a movie into lines of text, so that a movie in memory and the same movie read back from
 * its file can be compared line by line. modelText writes the movie's and tracks' fields and calls
 * mediaText for each track that has media; that adds data references, descriptions, runs of like
 * samples and a hash of each chunk's bytes. What may differ without a change of meaning, such as
 * where the bytes lie or how a path is spelled, is evened out first. expectReadBackEqual reads the
 * file, compares both texts and disposes of the movie it read.
 */
#include "TestSupport/ModelText.h"

#include "TestSupport/Hex.h"
#include "TestSupport/MovieMaking.h"

#include "QuickTime/Model.h"
#include "QuickTime/MovieFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <tuple>

using namespace QuickTime;

namespace {

// An empty value shows as "-", so that it stays visible in its line.
std::string hex(std::vector<std::uint8_t> const& bytes)
{
    return bytes.empty() ? "-" : hexText(bytes.data(), bytes.size());
}

std::string fourCCText(OSType type)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        auto const c = static_cast<unsigned char>(type >> shift);
        text += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    return text;
}

// Values print as stored, so no rounding hides a difference; 1.0 in 16.16 form shows as 65536. The
// text ends in a space, which the callers count on when they add the next word.
std::string matrixText(MatrixRecord const& matrix)
{
    std::ostringstream out;
    for (auto const& row : matrix.matrix)
        for (Fixed const value : row)
            out << value << ' ';
    return out.str();
}

// Makes two spellings of one path compare equal, even when the file does not exist. On an error
// the path is used as given.
std::string canonical(std::string const& path)
{
    std::error_code error;
    std::filesystem::path const resolved = std::filesystem::weakly_canonical(path, error);
    return error ? path : resolved.string();
}

// The product wraps modulo 2^64, which is well defined for unsigned numbers. The result depends on
// the order of the bytes.
std::uint64_t hashOf(std::vector<std::uint8_t> const& bytes)
{
    std::uint64_t hash = 1469598103934665603ULL;
    for (std::uint8_t const b : bytes)
        hash = (hash ^ b) * 1099511628211ULL;
    return hash;
}

// Samples held in memory, in the movie file or in a file with the movie's own path all read
// "self", because a movie built in memory finds its bytes in the movie file once read back. The
// order of the tests matters: an alias counts as "unresolved" only after its path has failed to
// name an existing file.
std::string dataRefText(detail::DataRefEntry const& entry, std::string const& movieFile)
{
    if (entry.holdsMemory() || entry.inMovieFile || (entry.path && canonical(*entry.path) == canonical(movieFile)))
        return "self";
    std::error_code error;
    if (entry.path && std::filesystem::exists(*entry.path, error))
        return "file " + canonical(*entry.path);
    if (entry.type == AliasDataHandlerSubType)
        return "unresolved";
    return fourCCText(entry.type) + " " + hex(entry.data);
}

void mediaText(MediaRecord const& media, std::string const& movieFile, std::vector<std::string>& lines)
{
    std::ostringstream head;
    head << "media " << fourCCText(media.type) << " scale " << media.timeScale << " language " << media.language
         << " quality " << media.quality << " created " << media.created;
    lines.push_back(head.str());
    if (media.type == TimeCodeMediaType) {
        detail::TimeCodeDisplay const& d = media.timeCodeDisplay;
        std::ostringstream out;
        out << "timecode display flags " << d.flags << " font " << d.textFont << " face " << d.textFace << " size "
            << d.textSize << " colours " << d.foreColor.red << ',' << d.foreColor.green << ',' << d.foreColor.blue
            << ' ' << d.backColor.red << ',' << d.backColor.green << ',' << d.backColor.blue << " name '"
            << d.fontName << "'";
        lines.push_back(out.str());
    }
    for (detail::DataRefEntry const& entry : media.dataRefs)
        lines.push_back("data reference " + dataRefText(entry, movieFile));
    std::optional<std::vector<std::uint8_t>> layout;
    // The layout belongs to the track, yet it is compared as a 'chan' extension inside each sound
    // description. It is built once here and applied to every description below.
    if (media.type == SoundMediaType && media.track->channelLayout)
        layout = detail::channelLayoutAtomPayload(
            *reinterpret_cast<AudioChannelLayout const*>(media.track->channelLayout->data()));
    for (detail::Bytes const& description : media.descriptions) {
        detail::Bytes const effective =
            layout ? detail::withExtension(detail::DescriptionKind::Sound, description, fourCC("chan"),
                                           std::span<std::uint8_t const>(*layout))
                   : description;
        lines.push_back("description " + hex(detail::fileDescription(media.descriptionKind(), effective)));
    }

    // Sample runs: the pieces where groups and duration runs meet, merged
    // while they are alike.
    detail::SampleStore const& samples = media.samples;
    // Other flag bits are masked off before the comparison, so samples that differ only in those
    // stay in one run.
    MediaSampleFlags const stored = mediaSampleNotSync | mediaSamplePartialSync | mediaSampleDroppable;
    using Run = std::tuple<std::uint64_t, std::int64_t, std::int64_t, MediaSampleFlags, std::uint32_t>;
    std::optional<Run> current;
    std::uint64_t currentCount = 0;
    // Does nothing before the first run, so a media without samples gets no sample line.
    auto const flush = [&] {
        if (!current)
            return;
        auto const& [size, duration, offset, flags, description] = *current;
        std::ostringstream out;
        out << "samples " << currentCount << " size " << size << " duration " << duration << " offset " << offset
            << " flags " << flags << " description " << description;
        lines.push_back(out.str());
    };
    // Groups of 100 and 50 samples with duration runs of 120 and 30 give pieces of 100, 20 and 30.
    // If the groups are otherwise alike, the first two pieces merge and the lines show 120 and 30
    // samples.
    auto const& runs = samples.durationRuns();
    std::size_t runIndex = 0;
    for (std::uint64_t g = 0; g < samples.groupCount(); ++g) {
        std::uint64_t sample = samples.groupFirstSample(g);
        std::uint64_t const end = sample + samples.groupSampleCount(g);
        while (sample < end) {
            // runIndex carries over from group to group, as sample numbers only rise. The duration
            // runs must cover every sample, or the index would pass their end.
            while (runs[runIndex].firstSample + runs[runIndex].count <= sample)
                ++runIndex;
            std::uint64_t const pieceEnd = std::min(end, runs[runIndex].firstSample + runs[runIndex].count);
            Run const run{samples.groupSize(g), runs[runIndex].duration, samples.groupDisplayOffset(g),
                          samples.groupFlags(g) & stored, samples.descriptionIndexOf(sample)};
            if (current && *current == run) {
                currentCount += pieceEnd - sample;
            } else {
                flush();
                current = run;
                currentCount = pieceEnd - sample;
            }
            sample = pieceEnd;
        }
    }
    // The loop writes a run only when a different one follows, so the last is still waiting here.
    flush();

    // Chunks, by the bytes they hold.
    std::map<std::tuple<std::uint32_t, std::uint64_t, std::uint64_t>, std::string> hashes;
    // The hash of each stretch of bytes is kept under its description index, offset and length, so
    // groups that share the same stored bytes cause one read.
    for (std::uint64_t c = 0; c < samples.chunkCount(); ++c) {
        std::uint64_t const firstGroup = samples.chunkFirstGroup(c);
        // The last chunk has no successor and ends with the last group.
        std::uint64_t const endGroup = c + 1 < samples.chunkCount() ? samples.chunkFirstGroup(c + 1) : samples.groupCount();
        std::uint64_t bytes = 0;
        std::uint64_t hash = 0;
        for (std::uint64_t g = firstGroup; g < endGroup; ++g) {
            std::uint64_t const first = samples.groupFirstSample(g);
            std::uint64_t const count = samples.groupSampleCount(g);
            auto const key = std::tuple{samples.descriptionIndexOf(first), samples.offsetOf(first),
                                        samples.groupSize(g) * count};
            auto found = hashes.find(key);
            if (found == hashes.end()) {
                detail::Bytes data;
                OSErr const status = detail::readSampleBytes(media, first, count, data);
                // A failed read becomes a word in place of the hash, so the chunk still gets its
                // line and differs from one that could be read.
                found = hashes.emplace(key, status == noErr ? std::to_string(hashOf(data)) : "unreadable").first;
            }
            bytes += samples.groupSize(g) * count;
            // Group hashes are combined in order, so the number depends on how the chunk is split
            // into groups as well as on its bytes. std::hash is only sure to repeat within one run
            // of the program, so these texts should not be stored for later comparison.
            hash = hash * 31 + std::hash<std::string>{}(found->second);
        }
        std::ostringstream out;
        out << "chunk from " << samples.chunkFirstSample(c) << " samples " << samples.chunkSampleCount(c) << " bytes "
            << bytes << " hash " << hash;
        lines.push_back(out.str());
    }
}

} // namespace

// The movie must not be null. Items, tracks and edits keep their order in the model, so a changed
// order shows as a difference. movieFile is the path whose data references count as "self"; pass
// the same one for both sides of a comparison.
std::vector<std::string> modelText(Movie movie, std::string const& movieFile)
{
    std::vector<std::string> lines;
    std::ostringstream head;
    head << "movie scale " << movie->timeScale << " rate " << movie->preferredRate << " volume "
         << movie->preferredVolume << " matrix " << matrixText(movie->matrix) << "poster " << movie->posterTime
         << " selection " << movie->selectionTime << '+' << movie->selectionDuration << " current "
         << movie->currentTime << " next track " << movie->nextTrackID << " created " << movie->created
         << " modified " << movie->modified;
    lines.push_back(head.str());
    for (detail::UserDataItem const& item : movie->userData.items) {
        std::string line = "user data " + fourCCText(item.type);
        if (item.isText)
            for (detail::UserDataText const& text : item.texts)
                line += " text " + std::to_string(text.language) + ":" + hex(text.text);
        else
            line += " data " + hex(item.data);
        lines.push_back(line);
    }
    for (detail::Bytes const& key : movie->metaData->keys)
        lines.push_back("metadata key " + hex(key));
    for (detail::MetaDataItem const& item : movie->metaData->items)
        lines.push_back("metadata item " + std::to_string(item.keyIndex) + " type " + std::to_string(item.dataType) +
                        " locale " + std::to_string(item.locale) + " value " + hex(item.value));
    for (auto const& track : movie->tracks) {
        // A track without media is left out altogether, its own fields included.
        if (!track->media)
            continue;
        std::ostringstream out;
        out << "track " << track->id << " created " << track->created << " enabled " << track->enabled << " layer "
            << track->layer << " group " << track->alternateGroup << " volume " << track->volume << " muted "
            << track->muted << " matrix " << matrixText(track->matrix) << "size " << track->width << 'x'
            << track->height;
        lines.push_back(out.str());
        // Aperture sizes are compared for video tracks alone.
        if (track->hasApertureDimensions && track->media->type == VideoMediaType) {
            std::ostringstream aperture;
            aperture << "aperture clean " << track->cleanDimensions.x << 'x' << track->cleanDimensions.y
                     << " production " << track->productionDimensions.x << 'x' << track->productionDimensions.y
                     << " encoded " << track->encodedDimensions.x << 'x' << track->encodedDimensions.y;
            lines.push_back(aperture.str());
        }
        for (detail::Edit const& edit : track->edits)
            lines.push_back("edit " + std::to_string(edit.trackDuration) + " from " + std::to_string(edit.mediaTime) +
                            " rate " + std::to_string(edit.rate));
        mediaText(*track->media, movieFile, lines);
    }
    return lines;
}

// The caller owns the movie returned and must dispose of it. EXPECT is used because a fatal
// assertion cannot stand in a function that returns a value, so callers have to check for null
// themselves.
Movie readMovieFile(std::string const& path)
{
    HandleOwner const alias = fileDataReference(path);
    Movie movie = nullptr;
    EXPECT_EQ(NewMovieFromDataRef(&movie, newMovieDontAskUnresolvedDataRefs, nullptr, alias.handle(),
                                  AliasDataHandlerSubType),
              noErr)
        << path;
    return movie;
}

// The written movie stays the caller's. The null check ends this function alone, not the calling
// test; the comparison is not fatal, so the movie read is disposed of even when the texts differ.
void expectReadBackEqual(Movie written, std::string const& path)
{
    Movie const read = readMovieFile(path);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(modelText(read, path), modelText(written, path));
    DisposeMovie(read);
}
