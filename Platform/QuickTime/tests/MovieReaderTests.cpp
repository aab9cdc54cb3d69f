// Reading movie files: the statuses of opening, data references that are
// resolved from the movie (and those that are not), and a table of damaged
// files, each of one fault, each refused with a clean status.
#include "QuickTime/Model.h"
#include "QuickTime/MovieReader.h"
#include "TestSupport/ModelText.h"
#include "TestSupport/MovieMaking.h"
#include "TestSupport/MovieReadingFuzz.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace QuickTime;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Big-endian bytes of the value, filled from the last byte backwards. Bits that don't fit the
// width are dropped, which lets negative numbers pass: be(600, 4) gives 00 00 02 58, and be(-2, 4)
// gives FF FF FF FE.
Bytes be(std::uint64_t value, int width)
{
    Bytes out(static_cast<std::size_t>(width));
    for (int i = width - 1; i >= 0; --i, value >>= 8)
        out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value);
    return out;
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (Bytes const& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The size field counts its own 8 header bytes as well as the payload, so an atom with no payload
// has size 8. The parameter type admits only a four-character literal with its closing zero, and
// the zero is left out of the header.
Bytes atom(char const (&type)[5], Bytes const& payload)
{
    return cat({be(payload.size() + 8, 4), Bytes(type, type + 4), payload});
}

// The nine matrix entries take 36 bytes. The first two diagonal entries are 1.0 in 16.16 fixed
// point; the last is 1.0 in 2.30, hence 0x40000000 rather than 0x10000.
Bytes identity()
{
    return cat({be(0x10000, 4), be(0, 4), be(0, 4), be(0, 4), be(0x10000, 4), be(0, 4), be(0, 4), be(0, 4),
                be(0x40000000, 4)});
}

// The parts of a small movie of one picture track of two 4-byte samples
// held in the file's 'mdat' (which comes first, at offset 0). Cases change a
// part to make one fault.
struct MovieParts {
    // The time scale of 600 sits in bytes 12 to 15, and cases below clear it there by index, so
    // the fields before it must keep their widths. The duration of 200 has to agree with the edit
    // and the media; the closing 2 is the next free track ID, after track 1.
    Bytes mvhd = cat({be(0, 4), be(0, 4), be(0, 4), be(600, 4), be(200, 4), be(0x10000, 4), be(0x100, 2), Bytes(10),
                      identity(), Bytes(8), be(0, 4), be(0, 4), be(0, 4), be(0, 4), be(2, 4)});
    Bytes tkhd = cat({be(3, 4), be(0, 4), be(0, 4), be(1, 4), be(0, 4), be(200, 4), Bytes(8), be(0, 2), be(0, 2),
                      be(0, 2), be(0, 2), identity(), be(4 << 16, 4), be(4 << 16, 4)});
    // One edit that shows 200 units from media time 0 at rate 1.0, covering the whole media.
    Bytes elst = cat({be(0, 4), be(1, 4), be(200, 4), be(0, 4), be(0x10000, 4)});
    // Same leading layout as the movie header: the time scale lies in bytes 12 to 15.
    Bytes mdhd = cat({be(0, 4), be(0, 4), be(0, 4), be(600, 4), be(200, 4), be(0, 2), be(0, 2)});
    Bytes hdlr = cat({be(0, 4), Bytes{'m', 'h', 'l', 'r', 'v', 'i', 'd', 'e'}, Bytes(12), Bytes{0}});
    // One alias entry of 12 bytes with flag 1 set, which marks the data as lying in the movie file
    // itself, so the entry carries no alias record.
    Bytes dref = cat({be(0, 4), be(1, 4), be(12, 4), Bytes{'a', 'l', 'i', 's'}, be(1, 4)});
    // The fields add up to exactly the 86 bytes that the leading size states. Bytes 14 and 15 hold
    // the index of the data reference, here 1; a case below changes byte 15, so the order and
    // widths up to there matter.
    Bytes description = cat({be(86, 4), Bytes{'r', 'a', 'w', ' '}, Bytes(6), be(1, 2), Bytes(16), be(4, 2), be(4, 2),
                             be(72 << 16, 4), be(72 << 16, 4), be(0, 4), be(1, 2), Bytes(32), be(24, 2), be(0xFFFF, 2)});
    // One run of two samples lasting 100 units each, which gives the 200 units stated in the
    // headers. The tables here must agree on two samples, or a case would hold a second fault.
    Bytes stts = cat({be(0, 4), be(1, 4), be(2, 4), be(100, 4)});
    // One run: from chunk 1 on, two samples per chunk, using description 1.
    Bytes stsc = cat({be(0, 4), be(1, 4), be(1, 4), be(2, 4), be(1, 4)});
    // A size other than zero applies to all samples, so no table of single sizes follows the
    // count. Zero there would call for one entry per sample.
    Bytes stsz = cat({be(0, 4), be(4, 4), be(2, 4)});
    // The single chunk starts at offset 8, just after the header of the 'mdat' that opens the
    // file. A case that puts other atoms before it has to move this offset too.
    Bytes stco = cat({be(0, 4), be(1, 4), be(8, 4)});
    Bytes extraTables;
    Bytes extraMovie;
    Bytes leading = atom("mdat", Bytes(8, 0x55));
    Bytes trailing;
    // The whole file instead of the parts.
    std::optional<Bytes> whole;

    Bytes stsd() const { return cat({be(0, 4), be(1, 4), description}); }
    // Builds from the innermost atom outwards, so each parent's size follows from what it holds. A
    // damaged part therefore leaves the sizes of the atoms around it right, and the fault stays
    // where the case put it.
    Bytes moov() const
    {
        Bytes const stbl = atom("stbl", cat({atom("stsd", stsd()), atom("stts", stts), atom("stsc", stsc),
                                             atom("stsz", stsz), atom("stco", stco), extraTables}));
        Bytes const minf = atom("minf", cat({atom("dinf", atom("dref", dref)), stbl}));
        Bytes const mdia = atom("mdia", cat({atom("mdhd", mdhd), atom("hdlr", hdlr), minf}));
        Bytes const trak = atom("trak", cat({atom("tkhd", tkhd), atom("edts", atom("elst", elst)), mdia}));
        return atom("moov", cat({atom("mvhd", mvhd), trak, extraMovie}));
    }
    // When whole is set, the parts are ignored altogether; cases use it to leave out or empty the
    // movie atom.
    Bytes file() const { return whole ? *whole : cat({leading, moov(), trailing}); }
};

// With a movie pointer given, the caller receives the result and must dispose of it; the pointer
// is written on failure too. Without one, a movie that opened is disposed of here, so checks of
// the status alone leak nothing.
OSErr readBytes(Bytes const& bytes, Movie* movie = nullptr)
{
    Movie read = nullptr;
    OSErr const status = detail::readMovie(detail::MemorySource(bytes), "", &read);
    if (movie != nullptr)
        *movie = read;
    else if (read != nullptr)
        DisposeMovie(read);
    return status;
}

// A 'free' atom wrapped in the given number of 'trak' atoms, all with correct sizes, so depth is
// the only thing out of the ordinary. nested(40) goes past the limit of 32 that its case names.
Bytes nested(int depth)
{
    Bytes inner = atom("free", {});
    for (int i = 0; i < depth; ++i)
        inner = atom("trak", inner);
    return inner;
}

} // namespace

TEST(MovieReader, TheSmallMovieOpens)
{
    Movie movie = nullptr;
    ASSERT_EQ(readBytes(MovieParts{}.file(), &movie), noErr);
    ASSERT_EQ(GetMovieTrackCount(movie), 1);
    Media const media = GetTrackMedia(GetMovieIndTrack(movie, 1));
    EXPECT_EQ(GetMediaSampleCount(media), 2);
    EXPECT_EQ(GetMovieDuration(movie), 200);
    // Its samples are the movie file's own, which memory bytes have not.
    UInt8 sample[4];
    EXPECT_EQ(GetMediaSample2(media, sample, 4, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 1, nullptr,
                              nullptr),
              invalidDataRef);
    DisposeMovie(movie);
}

// Each fault of a damaged file, alone: a clean status, never a crash nor an
// allocation beyond the file (the tests run under the address sanitizer).
TEST(MovieReader, DamagedFilesAreRefusedCleanly)
{
    // The status defaults to the one most faults share. Only cases where no usable movie atom is
    // found name another.
    struct Case {
        char const* name;
        std::function<void(MovieParts&)> damage;
        OSErr status = badPublicMovieAtom;
    };
    Case const cases[] = {
        {"truncated top-level atom", [](MovieParts& p) { p.trailing = cat({be(100, 4), Bytes{'f', 'r', 'e', 'e'}}); }},
        {"header shorter than 8 bytes", [](MovieParts& p) { p.trailing = Bytes{0, 0, 0, 7}; }},
        {"size below its header", [](MovieParts& p) { p.trailing = cat({be(5, 4), Bytes{'f', 'r', 'e', 'e'}}); }},
        {"64-bit size past the end of the file",
         [](MovieParts& p) { p.trailing = cat({be(1, 4), Bytes{'m', 'd', 'a', 't'}, be(1ull << 40, 8)}); }},
        {"64-bit size below its header",
         [](MovieParts& p) { p.trailing = cat({be(1, 4), Bytes{'m', 'd', 'a', 't'}, be(12, 8)}); }},
        {"atom past its parent",
         [](MovieParts& p) { p.extraTables = cat({be(4000, 4), Bytes{'s', 't', 's', 's'}, be(0, 8)}); }},
        {"size 0 inside the movie atom",
         [](MovieParts& p) { p.extraTables = cat({be(0, 4), Bytes{'s', 't', 's', 's'}, be(0, 8)}); }},
        {"nesting deeper than 32", [](MovieParts& p) { p.extraMovie = nested(40); }},
        {"time-to-sample count past its atom", [](MovieParts& p) { p.stts = cat({be(0, 4), be(1000000, 4)}); }},
        {"sample sizes past their atom", [](MovieParts& p) { p.stsz = cat({be(0, 4), be(0, 4), be(0xFFFFFFFF, 4)}); }},
        {"chunk offsets past their atom", [](MovieParts& p) { p.stco = cat({be(0, 4), be(0x40000000, 4)}); }},
        {"descriptions past their atom", [](MovieParts& p) { p.description = cat({be(4000, 4), Bytes(82)}); }},
        {"data references past their atom", [](MovieParts& p) { p.dref = cat({be(0, 4), be(0x7FFFFFFF, 4)}); }},
        {"edits past their atom", [](MovieParts& p) { p.elst = cat({be(0, 4), be(0x10000000, 4)}); }},
        {"sample-to-chunk run past the chunk table",
         [](MovieParts& p) { p.stsc = cat({be(0, 4), be(1, 4), be(5, 4), be(2, 4), be(1, 4)}); }},
        {"sample-to-chunk runs that fall back",
         [](MovieParts& p) {
             // Two chunks of one 4-byte sample each, at offsets 8 and 12, so that both runs below
             // name chunks that exist and only their order is at fault.
             p.stco = cat({be(0, 4), be(2, 4), be(8, 4), be(12, 4)});
             // The first run starts at chunk 2 and the second at chunk 1, while starts have to
             // rise.
             p.stsc = cat({be(0, 4), be(2, 4), be(2, 4), be(1, 4), be(1, 4), be(1, 4), be(1, 4), be(1, 4)});
         }},
        {"sample-to-chunk naming a missing description",
         [](MovieParts& p) { p.stsc = cat({be(0, 4), be(1, 4), be(1, 4), be(2, 4), be(2, 4)}); }},
        {"chunks holding more samples than there are",
         [](MovieParts& p) { p.stsc = cat({be(0, 4), be(1, 4), be(1, 4), be(3, 4), be(1, 4)}); }},
        {"durations for fewer samples", [](MovieParts& p) { p.stts = cat({be(0, 4), be(1, 4), be(1, 4), be(100, 4)}); }},
        {"sync sample past the samples",
         [](MovieParts& p) { p.extraTables = atom("stss", cat({be(0, 4), be(1, 4), be(3, 4)})); }},
        {"sync samples that fall back",
         [](MovieParts& p) { p.extraTables = atom("stss", cat({be(0, 4), be(2, 4), be(2, 4), be(1, 4)})); }},
        {"description too short for its kind",
         [](MovieParts& p) { p.description = cat({be(20, 4), Bytes{'r', 'a', 'w', ' '}, Bytes(6), be(1, 2), Bytes(4)}); }},
        {"description naming a missing data reference",
         [](MovieParts& p) { p.description[15] = 2; }},
        {"samples whose end passes 63 bits",
         [](MovieParts& p) {
             // The chunk starts 15 bytes below the largest signed 64-bit value, so a first sample
             // of 0xFFFFFFFF bytes already ends beyond it.
             p.extraTables = atom("co64", cat({be(0, 4), be(1, 4), be(0x7FFFFFFFFFFFFFF0, 8)}));
             p.stsz = cat({be(0, 4), be(0xFFFFFFFF, 4), be(2, 4)});
         }},
        {"durations whose sum passes 63 bits",
         [](MovieParts& p) {
             // The three tables all speak of 0xFFFFFFFF samples, so their counts agree and the sum
             // of the durations is left as the fault: 0xFFFFFFFF times 0xFFFFFFFF is nearly 2^64,
             // about twice what 63 bits hold.
             p.stsz = cat({be(0, 4), be(1, 4), be(0xFFFFFFFF, 4)});
             p.stts = cat({be(0, 4), be(1, 4), be(0xFFFFFFFF, 4), be(0xFFFFFFFF, 4)});
             p.stsc = cat({be(0, 4), be(1, 4), be(1, 4), be(0xFFFFFFFF, 4), be(1, 4)});
         }},
        {"edit whose media times pass 63 bits",
         [](MovieParts& p) { p.elst = cat({be(0x01000000, 4), be(1, 4), be(200, 8), be(0x7FFFFFFFFFFFFFFF, 8),
                                           be(0x10000, 4)}); }},
        {"movie time scale of 0",
         [](MovieParts& p) {
             // 600 is 0x0258, so clearing the two low bytes of the field at 12 makes the whole
             // scale 0.
             p.mvhd[14] = 0;
             p.mvhd[15] = 0;
         }},
        {"media time scale of 0",
         [](MovieParts& p) {
             p.mdhd[14] = 0;
             p.mdhd[15] = 0;
         }},
        {"movie header cut short", [](MovieParts& p) { p.mvhd.resize(40); }},
        {"edit from before the media", [](MovieParts& p) { p.elst = cat({be(0, 4), be(1, 4), be(200, 4), be(-2, 4),
                                                                          be(0x10000, 4)}); }},
        {"empty movie atom", [](MovieParts& p) { p.whole = cat({p.leading, atom("moov", {})}); }},
        {"no movie atom", [](MovieParts& p) { p.whole = p.leading; }, noMovieFound},
        {"compressed movie atom", [](MovieParts& p) { p.extraMovie = atom("cmov", Bytes(16)); }, noMovieFound},
    };
    // Each case starts from fresh default parts, so no damage carries over to the next.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        MovieParts parts;
        c.damage(parts);
        Bytes const bytes = parts.file();
        EXPECT_EQ(readBytes(bytes), c.status);
        // The same bytes go through the fuzzing entry as well, which must return 0 for refused
        // files too. The cuts after it ask only for some error, since a shortened file may meet
        // another fault before the one its case made.
        EXPECT_EQ(fuzzOne(bytes.data(), bytes.size()), 0);
        // Every cut of the file is refused as cleanly.
        for (std::size_t cut : {bytes.size() / 2, bytes.size() - 1})
            EXPECT_NE(readBytes(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut))), noErr);
    }
}

// What other writers put around the movie atom, and tables of constant runs
// that stand for billions of samples in a few bytes.
TEST(MovieReader, OtherWritersFormsOpen)
{
    // No status here, because every one of these forms has to open.
    struct Case {
        char const* name;
        std::function<void(MovieParts&)> change;
    };
    Case const cases[] = {
        {"file type, wide and free atoms first",
         [](MovieParts& p) {
             // The atoms put in front take 20, 8 and 11 bytes: a 'ftyp' with 12 bytes of payload,
             // an empty 'wide' and a 'free' with 3.
             p.leading = cat({atom("ftyp", Bytes{'q', 't', ' ', ' ', 0, 0, 2, 0, 'q', 't', ' ', ' '}), atom("wide", {}),
                              atom("free", Bytes(3)), p.leading});
             // The samples now start at 20 + 8 + 11 + 8 = 47, the last 8 being the header of the
             // 'mdat' itself.
             p.stco = cat({be(0, 4), be(1, 4), be(20 + 8 + 11 + 8, 4)});
         }},
        {"movie atom before the media data, which runs to the end",
         [](MovieParts& p) {
             // Size 0 means that the atom runs to the end of the file, so it has to come last. It
             // is accepted at the top level here, while the damaged files show it refused inside
             // the movie atom.
             p.trailing = cat({be(0, 4), Bytes{'m', 'd', 'a', 't'}, Bytes(8, 0x55)});
             p.leading.clear();
         }},
        {"64-bit media data size", [](MovieParts& p) {
             // Size 1 announces a 64-bit size after the type. That makes the header 16 bytes long,
             // and with 8 bytes of data the full size is 24.
             p.leading = cat({be(1, 4), Bytes{'m', 'd', 'a', 't'}, be(24, 8), Bytes(8, 0x55)});
         }},
        {"user data ending in a 32-bit zero",
         [](MovieParts& p) { p.extraMovie = atom("udta", cat({atom("\xA9" "too", cat({be(3, 2), be(0, 2), Bytes{'L', 'a', 'v'}})),
                                                              be(0, 4)})); }},
        {"description ending in a 32-bit zero", [](MovieParts& p) {
             // The four extra bytes belong to the description, so its own size must grow from 86
             // to 90; the size's low byte is at index 3.
             p.description = cat({p.description, be(0, 4)});
             p.description[3] = 90;
         }},
        {"samples of no bytes",
         [](MovieParts& p) {
             // The common size is 0, so two single sizes follow the count, both 0 as well. This
             // tells samples that are truly empty from a missing common size.
             p.stsz = cat({be(0, 4), be(0, 4), be(2, 4), be(0, 4), be(0, 4)});
             p.stco = cat({be(0, 4), be(1, 4), be(0, 4)});
         }},
        {"billions of samples in constant runs", [](MovieParts& p) {
             // Again the three tables agree on 0xFFFFFFFF samples, but each lasts only 1 unit, so
             // the sum stays far below the 63-bit limit that the damaged case passes.
             p.stsz = cat({be(0, 4), be(1, 4), be(0xFFFFFFFF, 4)});
             p.stts = cat({be(0, 4), be(1, 4), be(0xFFFFFFFF, 4), be(1, 4)});
             p.stsc = cat({be(0, 4), be(1, 4), be(1, 4), be(0xFFFFFFFF, 4), be(1, 4)});
         }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        MovieParts parts;
        c.change(parts);
        Bytes const bytes = parts.file();
        Movie movie = nullptr;
        // This must be an ASSERT: the lines below use the movie, which is null when opening fails.
        ASSERT_EQ(readBytes(bytes, &movie), noErr);
        Media const media = GetTrackMedia(GetMovieIndTrack(movie, 1));
        EXPECT_GE(GetMediaSampleCount(media), 2);
        EXPECT_EQ(fuzzOne(bytes.data(), bytes.size()), 0);
        // The check is tied to the start of the case's name; renaming that case would skip it
        // without a failure. One item is expected, so the closing 32-bit zero must not count as an
        // item.
        if (std::string(c.name).starts_with("user data")) {
            ASSERT_EQ(movie->userData.items.size(), 1u);
            EXPECT_TRUE(movie->userData.items[0].isText);
        }
        DisposeMovie(movie);
    }
}

TEST(MovieReader, OpeningStatuses)
{
    std::string const folder = scratchFolder("reader-statuses");
    // Opens through the public call and checks what has to hold for every status: GetMoviesError
    // repeats it, and the movie is set on success and null on failure.
    auto const open = [](std::string const& path, OSType type = AliasDataHandlerSubType) {
        HandleOwner const alias = fileDataReference(path);
        // Deliberately neither null nor a real movie, so that finding null after a failure proves
        // the call cleared it. The id starts at -1 for the same reason, to show that 0 was
        // written.
        Movie movie = reinterpret_cast<Movie>(1);
        short id = -1;
        OSErr const status = NewMovieFromDataRef(&movie, newMovieActive, &id, alias.handle(), type);
        EXPECT_EQ(GetMoviesError(), status);
        if (status == noErr) {
            EXPECT_TRUE(GetMovieActive(movie));
            EXPECT_EQ(id, 0);
            DisposeMovie(movie);
        } else {
            EXPECT_EQ(movie, nullptr);
        }
        return status;
    };
    Bytes const good = MovieParts{}.file();
    // The stream is a temporary, closed at the end of the statement, so the bytes are on disk
    // before the file is opened below.
    std::ofstream(folder + "/good.mov", std::ios::binary).write(reinterpret_cast<char const*>(good.data()),
                                                                static_cast<std::streamsize>(good.size()));
    // Its first four characters, "not ", read as an atom size of 0x6E6F7420, far more than the
    // file holds. That is why the text counts as a bad atom and not as a file without a movie.
    std::ofstream(folder + "/text.mov") << "not a movie at all, just some text";
    fs::create_directories(folder + "/folder.mov");
    EXPECT_EQ(open(folder + "/good.mov"), noErr);
    EXPECT_EQ(open(folder + "/missing.mov"), fnfErr);
    EXPECT_EQ(open(folder + "/text.mov"), badPublicMovieAtom);
    EXPECT_EQ(open(folder + "/folder.mov"), noMovieFound);
    // The file is good, but an alias handed over under the URL type is refused as a reference.
    EXPECT_EQ(open(folder + "/good.mov", URLDataHandlerSubType), invalidDataRef);
    HandleOwner const damaged = handleWith(Bytes(40, 0));
    Movie movie = nullptr;
    EXPECT_EQ(NewMovieFromDataRef(&movie, 0, nullptr, damaged.handle(), AliasDataHandlerSubType),
              couldNotResolveDataRef);
    // The same unusable alias with no place for the movie gives paramErr, so the missing pointer
    // is reported ahead of the reference.
    EXPECT_EQ(NewMovieFromDataRef(nullptr, 0, nullptr, damaged.handle(), AliasDataHandlerSubType), paramErr);
}

// Aliases are followed from where the movie lies, by their levels, before
// their absolute path; an alias to nothing still opens, unresolved, and its
// samples' bytes are an error.
TEST(MovieReader, AliasesResolveFromTheMovieAndOnlyThen)
{
    std::string const folder = scratchFolder("reader-aliases");
    fs::create_directories(folder + "/project/media");
    std::string const essence = folder + "/project/media/clip.dv";
    // 64 bytes, so the sample added below, bytes 16 to 31, really exists and can be read whenever
    // the alias resolves.
    std::ofstream(essence, std::ios::binary) << std::string(64, 'e');
    std::string const moviePath = folder + "/project/movie.mov";
    {
        OwnedMovie owner;
        Track const track = NewMovieTrack(owner.movie, 0, 0, 0);
        HandleOwner const alias = fileDataReference(essence);
        Media const media = NewTrackMedia(track, VideoMediaType, 600, alias.handle(), AliasDataHandlerSubType);
        ImageDescriptionOwner const description = imageDescription(fourCC("raw "), 4, 4);
        ASSERT_EQ(AddMediaSampleReference(media, 16, 16, 100, description.description(), 1, 0, nullptr), noErr);
        ASSERT_EQ(InsertMediaIntoTrack(track, 0, 0, 100, fixed1), noErr);
        ASSERT_EQ(writeMovieOnly(owner.movie, moviePath), noErr);
    }
    // Opens the movie anew and returns the attributes of its data reference with the path it
    // resolved to, or -1 and no path if it doesn't open. Reading the sample must succeed exactly
    // when there is a path.
    auto const referenced = [](std::string const& path) -> std::pair<long, std::optional<std::string>> {
        Movie const movie = readMovieFile(path);
        if (movie == nullptr)
            return {-1, std::nullopt};
        Media const media = GetTrackMedia(GetMovieIndTrack(movie, 1));
        long attributes = 0;
        GetMediaDataRef(media, 1, nullptr, nullptr, &attributes);
        // A copy, since it is still returned after the movie has been disposed of.
        std::optional<std::string> const resolved = media->dataRefs[0].path;
        UInt8 bytes[16];
        OSErr const status = GetMediaSample2(media, bytes, sizeof bytes, nullptr, 0, nullptr, nullptr, nullptr,
                                             nullptr, nullptr, 1, nullptr, nullptr);
        EXPECT_EQ(status, resolved ? noErr : couldNotResolveDataRef);
        DisposeMovie(movie);
        return {attributes, resolved};
    };
    EXPECT_EQ(referenced(moviePath), (std::pair<long, std::optional<std::string>>{0, essence}));

    // The project moved whole: found by the levels, not by the old path.
    fs::rename(folder + "/project", folder + "/moved");
    EXPECT_EQ(referenced(folder + "/moved/movie.mov"),
              (std::pair<long, std::optional<std::string>>{0, folder + "/moved/media/clip.dv"}));
    // The movie moved alone: the absolute path still names nothing.
    fs::rename(folder + "/moved/movie.mov", folder + "/movie.mov");
    // Neither media/clip.dv beside the movie nor the old path under project exists now, so the
    // movie opens with the reference flagged as unresolved.
    EXPECT_EQ(referenced(folder + "/movie.mov"),
              (std::pair<long, std::optional<std::string>>{dataRefWasNotResolved, std::nullopt}));
    // Back where the absolute path points: found by it.
    fs::rename(folder + "/moved", folder + "/project");
    // The movie file has not been rewritten since the start; only the folders moved, and the flag
    // is gone again because resolving happens at each opening.
    EXPECT_EQ(referenced(folder + "/movie.mov"), (std::pair<long, std::optional<std::string>>{0, essence}));
}

TEST(MovieReader, LevelsNeverLeadOutOfTheirFolders)
{
    std::string const folder = scratchFolder("reader-levels");
    fs::create_directories(folder + "/movies");
    // The file must exist, so that a refusal below can't be explained by nothing being there.
    std::ofstream(folder + "/cc") << "not for the movie";
    std::string const moviePath = folder + "/movies/movie.mov";
    // A record of "/aaaa/../cc" whose levels (from the movie's folder, two
    // components down) would make "<folder>/movies/../cc".
    std::vector<std::uint8_t> record = NewAliasRecord("/aaaa/bb/cc");
    std::string const text(record.begin(), record.end());
    std::size_t const at = text.find("/bb/");
    ASSERT_NE(at, std::string::npos);
    // Two characters replace two, so the length of the record and the places of its other fields
    // stay as they were.
    record[at + 1] = '.';
    record[at + 2] = '.';
    // Writes two big-endian 16-bit counts: at 130 the levels to climb from the movie, at 132 the
    // trailing path components to descend. Climbing 1 level reaches the folder that holds the
    // movie.
    auto const setLevels = [](std::vector<std::uint8_t>& r, std::uint8_t from, std::uint8_t to) {
        r[130] = 0;
        r[131] = from;
        r[132] = 0;
        r[133] = to;
    };
    setLevels(record, 1, 2);
    ASSERT_EQ(AliasRecordPath(record), "/aaaa/../cc");
    // The joined path would reach the existing cc, so the refusal has to come from the ".."
    // component itself.
    EXPECT_EQ(ResolveAliasRecord(record, moviePath), std::nullopt);
    // The same levels over plain components do lead there.
    std::vector<std::uint8_t> plain = NewAliasRecord("/aaaa/movies/cc");
    // One level up and one component down gives cc inside movies, which doesn't exist.
    setLevels(plain, 1, 1);
    EXPECT_EQ(ResolveAliasRecord(plain, moviePath), std::nullopt);
    // Two levels up reach the scratch folder, and the last component then names the cc written
    // there. This shows that climbing by the count is allowed, while climbing by a ".." in the
    // path is not.
    setLevels(plain, 2, 1);
    EXPECT_EQ(ResolveAliasRecord(plain, moviePath), folder + "/cc");
}
