/*
 * Answers questions about an interchange document by running one of two XPath queries, the clip's
 * or the sequence's, and turning the text or the nodes found into a plain value. The choice
 * between the two is made afresh for each query from the document itself, so nothing is cached
 * between calls. Numbers go through one strict parser, and a missing value ends up the same as a
 * malformed one. The codec of a clip is the exception to pure document reading: its query yields a
 * media URL, and the movie behind it is opened to read the code.
 */
#include "SendoffSequenceUtils.h"

#include "HostProject.h"
#include "Foundation/XMLDocument.h"
#include "QuickTime/Alias.h"
#include "QuickTime/Descriptions.h"
#include "QuickTime/Handles.h"
#include "QuickTime/MovieFile.h"
#include "QuickTime/Movies.h"

#include <atomic>
#include <charconv>
#include <cstdint>
#include <limits>
#include <sys/stat.h>

namespace SendoffSequenceUtils {

namespace {

// Read only when a clip's codec is asked for; with it off such a clip has no codec, while a
// sequence's answer is unaffected. It is atomic so that it may be set on one thread while another
// asks.
std::atomic<bool> opensMovies{true};

// One query's two paths: in a clip's document and in a sequence's.
struct SendoffQuery {
    char const* clip;
    char const* sequence;
};

// The two paths yield different kinds of text: the clip's a media URL, the sequence's the codec
// code itself. getSequenceCodec must therefore tell them apart after the query.
constexpr SendoffQuery codecQuery = {
    "/xmeml/clip/media/.//track/clipitem/file/pathurl",
    "/xmeml/sequence/media/video/format/samplecharacteristics/codec/appspecificdata/data/qtcodec/codectypecode"};
constexpr SendoffQuery stereoQuery = {"/xmeml/clip/media/.//track/clipitem/file/media/audio",
                                      "/xmeml/sequence/media/audio/outputs/group"};
// Not a path from the root but a child name, evaluated on each node that stereoQuery finds.
constexpr SendoffQuery stereoChild = {"trackcount", "numchannels"};
constexpr SendoffQuery videoMediaQuery = {"/xmeml/clip/media/video/track/clipitem[1]",
                                          "/xmeml/sequence/media/video/track/clipitem[1]"};
constexpr SendoffQuery audioMediaQuery = {"/xmeml/clip/media/audio/track/clipitem[1]",
                                          "/xmeml/sequence/media/audio/track/clipitem[1]"};
constexpr SendoffQuery anamorphicQuery = {"/xmeml/clip/media/video/track/clipitem/anamorphic",
                                          "/xmeml/sequence/media/video/format/samplecharacteristics/anamorphic"};
// Here the nodes are counted and their content is not read, so a group of two channels counts as
// one output.
constexpr SendoffQuery outputCountQuery = {"/xmeml/clip/media/audio/track",
                                           "/xmeml/sequence/media/audio/outputs/group"};
constexpr SendoffQuery depthQuery = {"/xmeml/clip/media/.//track/clipitem/file/media/audio/samplecharacteristics/depth",
                                     "/xmeml/sequence/media/audio/format/samplecharacteristics/depth"};
constexpr SendoffQuery frequencyQuery = {"/xmeml/clip/media/.//track/clipitem/file/media/audio/rate/timebase",
                                         "/xmeml/sequence/media/audio/format/samplecharacteristics/samplerate"};
constexpr SendoffQuery inQuery = {"/xmeml/clip/in", "/xmeml/sequence/in"};
constexpr SendoffQuery outQuery = {"/xmeml/clip/out", "/xmeml/sequence/out"};
constexpr SendoffQuery durationQuery = {"/xmeml/clip/duration", "/xmeml/sequence/duration"};
constexpr SendoffQuery timebaseQuery = {"/xmeml/clip/rate/timebase", "/xmeml/sequence/rate/timebase"};

char const* pathFor(Foundation::XMLDocument const& document, SendoffQuery const& query)
{
    return isClip(document) ? query.clip : query.sequence;
}

std::optional<std::string> firstString(Foundation::XMLDocument const& document, SendoffQuery const& query)
{
    return document.stringForXPath(pathFor(document, query));
}

// Folds a missing value and an unparsable one into the caller's default: 0 for depth, rate and
// duration, -1 for the in and out points, where 0 is a real frame.
long firstInteger(Foundation::XMLDocument const& document, SendoffQuery const& query, long absent)
{
    std::optional<std::string> const text = firstString(document, query);
    return text ? integerValue(*text).value_or(absent) : absent;
}

// The path of a media file's URL: "file:///..." or "file://localhost/...".
std::optional<std::string> sendoffPathOfMediaURL(std::string url)
{
    constexpr std::string_view local = "file://localhost/";
    if (url.compare(0, local.size(), local) == 0)
        url.erase(7, 9);
    return EditorHost::pathOfFileURL(url);
}

// The first video track's first sample description's data format.
std::optional<std::string> movieCodec(std::string const& path)
{
    // Only a regular file is opened: a FIFO would block, a device read on.
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file passes as well.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    std::vector<std::uint8_t> const alias = QuickTime::NewAliasRecord(path);
    if (alias.empty())
        return std::nullopt;
    QuickTime::Handle reference =
        QuickTime::NewHandleWithBytes(alias.data(), static_cast<QuickTime::Size>(alias.size()));
    QuickTime::Movie movie = nullptr;
    QuickTime::OSErr const opened =
        QuickTime::NewMovieFromDataRef(&movie, 0, nullptr, reference, QuickTime::AliasDataHandlerSubType);
    // Disposed before the result is looked at, so that the failure return below does not leak it.
    QuickTime::DisposeHandle(reference);
    if (opened != QuickTime::noErr || movie == nullptr)
        return std::nullopt;
    std::optional<std::string> codec;
    QuickTime::Track const track =
        QuickTime::GetMovieIndTrackType(movie, 1, QuickTime::VideoMediaType, QuickTime::movieTrackMediaType);
    QuickTime::Media const media = track != nullptr ? QuickTime::GetTrackMedia(track) : nullptr;
    if (media != nullptr && QuickTime::GetMediaSampleDescriptionCount(media) >= 1) {
        QuickTime::Handle description = QuickTime::NewHandle(0);
        QuickTime::GetMediaSampleDescription(media, 1,
                                             reinterpret_cast<QuickTime::SampleDescriptionHandle>(description));
        // The result of the call above is not kept; the handle starts empty, and its size tells
        // whether a whole description arrived before the cast reads from it.
        if (QuickTime::GetHandleSize(description) >=
            static_cast<QuickTime::Size>(sizeof(QuickTime::SampleDescription))) {
            QuickTime::OSType const format =
                reinterpret_cast<QuickTime::SampleDescription const*>(*description)->dataFormat;
            // The shifts take the high byte first whatever the machine's byte order: 0x64766370
            // gives "dvcp".
            codec = std::string{static_cast<char>(format >> 24), static_cast<char>(format >> 16),
                                static_cast<char>(format >> 8), static_cast<char>(format)};
        }
        QuickTime::DisposeHandle(description);
    }
    QuickTime::DisposeMovie(movie);
    return codec;
}

} // namespace

void setOpensMovies(bool opens)
{
    opensMovies = opens;
}

std::optional<long> integerValue(std::string const& text)
{
    std::size_t const start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos)
        return std::nullopt;
    std::size_t const end = text.find_last_not_of(" \t\r\n") + 1;
    char const* first = text.data() + start;
    char const* const last = text.data() + end;
    // from_chars takes a leading minus but no plus, so the plus is stepped over here. A lone "+"
    // then leaves no digits and fails.
    if (*first == '+')
        ++first;
    std::int32_t value = 0;
    auto const [stop, error] = std::from_chars(first, last, value);
    // Both checks are needed: 2147483648 is reported as out of range, while "25.5" parses as 25
    // and is refused because the parser stopped before the end.
    if (error != std::errc() || stop != last)
        return std::nullopt;
    return value;
}

bool isClip(Foundation::XMLDocument const& document)
{
    return !document.nodesForXPath("/xmeml/clip").empty();
}

std::optional<std::string> getSequenceCodec(Foundation::XMLDocument const& document)
{
    std::optional<std::string> const found = firstString(document, codecQuery);
    // A sequence's text, or the lack of any, is already the answer; only a clip's goes on to be
    // treated as a URL.
    if (!found || !isClip(document))
        return found;
    std::optional<std::string> const path = sendoffPathOfMediaURL(*found);
    if (!path || !opensMovies)
        return std::nullopt;
    return movieCodec(*path);
}

bool hasStereoChannels(Foundation::XMLDocument const& document)
{
    char const* const child = pathFor(document, stereoChild);
    for (Foundation::XMLDocument::Node const& node : document.nodeHandlesForXPath(pathFor(document, stereoQuery))) {
        // A node without the child, or with an unreadable count, is passed over and the next one
        // is tried.
        std::vector<std::string> const counts = node.stringsForXPath(child);
        if (!counts.empty() && integerValue(counts.front()).value_or(0) >= 2)
            return true;
    }
    return false;
}

bool hasMedia(Foundation::XMLDocument const& document)
{
    return !document.nodesForXPath(pathFor(document, videoMediaQuery)).empty() ||
           !document.nodesForXPath(pathFor(document, audioMediaQuery)).empty();
}

bool isAnamorphic(Foundation::XMLDocument const& document)
{
    std::optional<std::string> text = firstString(document, anamorphicQuery);
    if (!text)
        return false;
    // Lower-cases ASCII letters by hand, independent of the locale, so "TRUE" counts. Blanks are
    // not trimmed: " true" is not anamorphic.
    for (char& c : *text)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return *text == "true";
}

long audioOutputCount(Foundation::XMLDocument const& document)
{
    return static_cast<long>(document.nodesForXPath(pathFor(document, outputCountQuery)).size());
}

long audioOutputDepth(Foundation::XMLDocument const& document)
{
    return firstInteger(document, depthQuery, 0);
}

long audioOutputFrequency(Foundation::XMLDocument const& document)
{
    return firstInteger(document, frequencyQuery, 0);
}

long exportInPoint(Foundation::XMLDocument const& document)
{
    return firstInteger(document, inQuery, -1);
}

long exportOutPoint(Foundation::XMLDocument const& document)
{
    return firstInteger(document, outQuery, -1);
}

long exportDuration(Foundation::XMLDocument const& document)
{
    return firstInteger(document, durationQuery, 0);
}

long exportTimebase(Foundation::XMLDocument const& document)
{
    return firstInteger(document, timebaseQuery, 0);
}

std::optional<std::string> editRate(Foundation::XMLDocument const&)
{
    return std::nullopt;
}

// With a duration of 60, in 10 and no out gives 50; in 40 and out 15 gives 25, since the order of
// the points does not matter. Only -1 means absent: an out point of -5 alone gives 5.
long long exportLength(long in, long out, long duration)
{
    // In 64 bits: the values are 32-bit, their differences are not.
    long long const i = in, o = out, d = duration;
    if (i == -1 && o == -1)
        return d;
    if (i == -1)
        return o < 0 ? -o : o;
    if (o == -1)
        return d - i < 0 ? i - d : d - i;
    return o - i < 0 ? i - o : o - i;
}

bool lastsLongEnough(Foundation::XMLDocument const& document)
{
    long long const length =
        exportLength(exportInPoint(document), exportOutPoint(document), exportDuration(document));
    long const timebase = exportTimebase(document);
    // The time base is tested before it divides, so a document without one is never long enough.
    // At 25 frames a second 50 frames give 2.0 and pass, 49 give 1.96 and do not.
    return length > 0 && timebase > 0 && static_cast<double>(length) / static_cast<double>(timebase) >= 2.0;
}

bool knownDVCodec(std::string const& codec)
{
    // The blank in "dvc " is part of the code: codes have four characters and are compared
    // exactly.
    return codec == "dvcp" || codec == "dvc ";
}

bool knownHDVCodec(std::string const& codec)
{
    for (char const* known : {"hdv2", "hdv3", "hdv6", "hdv7", "xdv2", "xdv3", "xdv6", "xdv7", "xdv8"})
        if (codec == known)
            return true;
    return false;
}

bool knownMivoCodec(std::string const& codec)
{
    for (char const* known : {"mx3n", "mx3p", "mx4n", "mx4p", "mx5n", "mx5p"})
        if (codec == known)
            return true;
    return false;
}

} // namespace SendoffSequenceUtils
