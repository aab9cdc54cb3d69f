#include "WrittenMovies.h"

#include "TestSupport/AtomWalker.h"
#include "TestSupport/Essence.h"
#include "TestSupport/Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace QuickTime;

QuickTime::Track addVideoTrack(Movie movie, ImageDescriptionOwner const& description)
{
    ImageDescription const& record = **description.get();
    QuickTime::Track const track = NewMovieTrack(movie, IntToFixed(record.width), IntToFixed(record.height), 0);
    HandleOwner const memory = handleDataReference();
    Media const media = NewTrackMedia(track, VideoMediaType, 2500, memory.handle(), HandleDataHandlerSubType);
    std::vector<std::uint8_t> const picture{1, 2, 3, 4};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(AddMediaSample2(media, picture.data(), picture.size(), 100, 0, description.description(), 1, 0,
                      nullptr),
            noErr);
    EXPECT_EQ(InsertMediaIntoTrack(track, 0, 0, GetMediaDuration(media), fixed1), noErr);
    return track;
}

void writeDVMovie(std::string const& path, std::function<void(ImageDescriptionHandle)> const& prepare,
    std::function<void(Movie)> const& finish)
{
    std::string const essencePath = fixturePath("qt_dv_625.dv");
    std::vector<unsigned char> const essence = readFileBytes(essencePath);
    std::vector<EssenceFrame> const frames = fixedSizeFrames(essence.size(), 144000);
    ASSERT_FALSE(frames.empty());

    createMovieDataFile(path);
    Movie const movie = NewMovie(0);
    SetMovieTimeScale(movie, 2500);
    QuickTime::Track const track = NewMovieTrack(movie, IntToFixed(720), IntToFixed(576), 0);
    HandleOwner const self = fileDataReference(path);
    Media const media = NewTrackMedia(track, VideoMediaType, 2500, self.handle(), AliasDataHandlerSubType);
    ImageDescriptionOwner const description = imageDescription(fourCC("dvcp"), 720, 576);
    prepare(description.get());
    for (EssenceFrame const& frame : frames)
        EXPECT_EQ(AddMediaSample2(media, essence.data() + frame.offset, frame.size, 100, 0, description.description(),
                      1, 0, nullptr),
            noErr);
    EXPECT_EQ(InsertMediaIntoTrack(track, 0, 0, GetMediaDuration(media), fixed1), noErr);
    if (finish)
        finish(movie);
    EXPECT_EQ(finishMovieDataFile(movie, path), noErr);
    DisposeMovie(movie);
}

void writeSoundMovie(std::string const& path, std::string const& fixture, unsigned bytesPerFrame,
    SoundDescriptionHandle description)
{
    std::vector<unsigned char> const essence = readFileBytes(fixturePath(fixture));
    ASSERT_FALSE(essence.empty());
    createMovieDataFile(path);
    Movie const movie = NewMovie(0);
    SetMovieTimeScale(movie, 48000);
    QuickTime::Track const track = NewMovieTrack(movie, 0, 0, 0x0100);
    HandleOwner const self = fileDataReference(path);
    Media const media = NewTrackMedia(track, SoundMediaType, 48000, self.handle(), AliasDataHandlerSubType);
    std::size_t const block = 48000 / 25 * bytesPerFrame;
    for (std::size_t at = 0; at < essence.size(); at += block) {
        std::size_t const size = std::min(block, essence.size() - at);
        EXPECT_EQ(AddMediaSample2(media, essence.data() + at, size, 1, 0,
                      reinterpret_cast<SampleDescriptionHandle>(description), size / bytesPerFrame, 0, nullptr),
            noErr);
    }
    EXPECT_EQ(InsertMediaIntoTrack(track, 0, 0, GetMediaDuration(media), fixed1), noErr);
    EXPECT_EQ(finishMovieDataFile(movie, path), noErr);
    DisposeMovie(movie);
}

MovieIdentity readMovieIdentity(std::string const& path)
{
    std::vector<WalkedAtom> const atoms = walkAtoms(path);
    MovieIdentity identity;
    for (WalkedAtom const& atom : atoms)
        if (atom.path.starts_with("moov/udta/"))
            identity.userData.push_back({atom.type, atom.payload});

    // keys: version and flags, a count, then (size, namespace, key bytes).
    std::vector<std::string> keys;
    if (std::optional<WalkedAtom> const keysAtom = firstAtomAt(atoms, "moov/meta/keys")) {
        std::vector<std::uint8_t> const& bytes = keysAtom->payload;
        std::size_t at = 8;
        while (at + 8 <= bytes.size()) {
            std::size_t const size = beField(bytes, at, 4);
            if (size < 8 || at + size > bytes.size())
                break;
            keys.emplace_back(bytes.begin() + static_cast<long>(at + 8), bytes.begin() + static_cast<long>(at + size));
            at += size;
        }
    }
    // Each item of ilst is typed by its key's index and holds a 'data' atom:
    // type, locale, then the value.
    for (WalkedAtom const& atom : atoms) {
        if (!atom.path.starts_with("moov/meta/ilst/") || atom.type != "data" || atom.payload.size() < 8)
            continue;
        std::string const item = atom.path.substr(std::string("moov/meta/ilst/").size());
        std::size_t const index = std::stoul(item.substr(0, item.find('/')));
        if (index == 0 || index > keys.size())
            continue;
        identity.metadata.emplace_back(keys[index - 1], std::string(atom.payload.begin() + 8, atom.payload.end()));
    }
    return identity;
}

std::string userDataText(WrittenUserData const& item)
{
    std::vector<std::uint8_t> const& bytes = item.payload;
    if (bytes.size() < 4)
        return {};
    std::size_t const size = std::min<std::size_t>(beField(bytes, 0, 2), bytes.size() - 4);
    std::string text(bytes.begin() + 4, bytes.begin() + 4 + static_cast<long>(size));
    if (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}
