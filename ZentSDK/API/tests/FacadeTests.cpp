// The library's objects over disc folders that name their clips by alias:
// clip streams read as zentcat writes the files and as the toolkit reads them,
// root documents, killed, closed and failed streams, the exception texts,
// clip properties in several time zones, and one volume shared by threads.
#include "ZentSDK/API/ZentFileProperties.h"
#include "ZentSDK/API/ZentSDKException.h"
#include "ZentSDK/API/ZentStreamFactory.h"
#include "ZentSDK/API/ZentVolumeFactory.h"

#include "Foundation/Exception.h"
#include "ObjectAPI/PaldMXFIndexTable.h"
#include "ObjectAPI/PaldMXFNRTMetadata.h"
#include "ObjectAPI/PaldObjCAPI.h"
#include "TestSupport/Command.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/TemporaryFolder.h"
#include "ZentSDK/SDKCommon/StringUtils.h"
#include "ZentSDK/TestSupport/DiscLinks.h"
#include "ZentSDK/TestSupport/DiscVolumeFolder.h"
#include "ZentSDK/Volume/FileStructureManager.h"
#include "ZentSDK/Volume/VolumeManager.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using Bytes = std::vector<std::uint8_t>;

// 64 KiB, the same figure the streams report as their optimal buffer size.
constexpr long long Piece = 65536;

// The quotes keep the shell from expanding the * of a listing pattern and from splitting names at
// spaces. The text must not contain a single quote itself, which would end the quoting early.
std::string shellQuoted(std::string const& text)
{
    return "'" + text + "'";
}

// A disc folder of fixture clips named by their aliases, with an edit list
// and an empty General file; each clip's file as zentcat writes it (alias
// naming, no data-item mode, as the objects mount).
struct AliasDisc {
    // folder holds the disc and scratch the files zentcat wrote, so these never lie inside the
    // disc being mounted.
    TemporaryFolder folder;
    TemporaryFolder scratch;
    DiscVolume disc;
    // One path for each clip in the order given to the constructor: written[0] belongs to the
    // first clip.
    std::vector<std::string> written;

    explicit AliasDisc(std::vector<DiscEssenceClip> const& clips)
    {
        DiscVolumeSpec spec = essenceDiscSpec(clips, FIXTURE_DIR);
        DiscVolumeEditlist cut;
        cut.alias = L"Cut";
        spec.editlists = {cut};
        spec.general = {{"empty.txt", ""}};
        disc = makeDiscVolume(spec, folder.path());
        for (DiscEssenceClip const& clip : clips) {
            // The file is named by id and the clip asked for by alias: Interview is read as
            // /Clip/Interview.MXF and stored as C0001.mxf.
            written.push_back(scratch.path() + "/" + util::narrow(clip.id) + ".mxf");
            CommandOutput const cat = runCommand(std::string(ZENTCAT) + " " + shellQuoted(path()) + " " +
                                                 shellQuoted("/Clip/" + util::narrow(clip.alias) + ".MXF") + " > " +
                                                 shellQuoted(written.back()));
            // EXPECT and not ASSERT, because googletest's ASSERT macros return from the function
            // and cannot be used in a constructor.
            EXPECT_EQ(cat.status, 0) << cat.text;
        }
    }
    std::string const& path() const { return disc.folder; }
    // The virtual path under the disc folder, such as Clip/Interview.MXF; the clip's real files
    // lie elsewhere, under MIDUN/CLPR/C0001.
    std::string clipPath(std::wstring const& alias) const { return path() + "/Clip/" + util::narrow(alias) + ".MXF"; }
    // The sizes zentls lists for the pattern, by name.
    std::map<std::string, std::uint64_t> listedSizes(std::string const& pattern) const
    {
        CommandOutput const listed = runCommand(std::string(ZENTLS) + " " + shellQuoted(path()) + " " + shellQuoted(pattern));
        EXPECT_EQ(listed.status, 0) << listed.text;
        std::map<std::string, std::uint64_t> sizes;
        for (std::string const& line : listed.lines) {
            // A listing line has six fields between tabs, with the name first and the size third.
            // Lines with another number of fields are passed over.
            std::vector<std::string> const fields = splitText(line, '\t');
            if (fields.size() == 6)
                sizes[fields[0]] = std::stoull(fields[2]);
        }
        return sizes;
    }
};

// The id names the clip's folder on the disc, the alias the file name it is read by.
DiscEssenceClip const Interview{"hd_2997_2ch", L"C0001", L"Interview"};
DiscEssenceClip const Harbour{"dv_625", L"C0002", L"Harbour"};

// The rest of the stream read in pieces, up to its end.
Bytes readToEnd(PaldMXFStream& stream, long long piece = Piece)
{
    Bytes bytes;
    std::vector<char> buffer(static_cast<std::size_t>(piece));
    // The end is marked by -1, so a 0 before it counts as a failure. Short reads are fine, as only
    // the bytes received are appended: 100000 bytes arrive as 65536 and then, at most, 34464.
    for (long long got; (got = stream.read(buffer.data(), piece)) != -1;) {
        EXPECT_GT(got, 0);
        bytes.insert(bytes.end(), buffer.data(), buffer.data() + got);
    }
    return bytes;
}

// Gives "no failure" when the call returns normally. Exceptions of other types pass through to the
// caller.
std::string failureOf(std::function<void()> const& call)
{
    try {
        call();
    } catch (std::ios_base::failure const& failure) {
        // The library adds the category's text after the message.
        std::string const text = failure.what();
        // A text such as "stream killed: iostream error" becomes "stream killed". Without a colon
        // find gives npos, and the whole text is kept.
        return text.substr(0, text.find(':'));
    }
    return "no failure";
}

// When nothing is raised, an exception named "none" comes back, so the caller's checks of name and
// reason fail with a readable difference.
Foundation::Exception raisedBy(std::function<void()> const& call)
{
    try {
        call();
    } catch (Foundation::Exception const& raised) {
        return raised;
    }
    return Foundation::Exception("none", "nothing raised");
}

} // namespace

// Takes one stream through reading, seeking, copying and the toolkit, with zentcat's file as the
// reference. The steps build on the position the previous one left, so their order matters.
TEST(Facade, ClipStreamReadsAsZentcatWritesItAndTheToolkitReadsIt)
{
    AliasDisc const disc({Interview});
    Bytes const expected = readFileBytes(disc.written[0]);

    std::shared_ptr<ZentStream> const stream = ZentStreamFactory::streamWithVirtualClip(disc.clipPath(L"Interview"));
    ASSERT_TRUE(stream->exists());
    EXPECT_EQ(stream->path(), "/Clip/Interview.MXF");
    EXPECT_EQ(stream->optimalBufferSize(), 65536);
    EXPECT_EQ(stream->fileSize(), static_cast<long long>(expected.size()));
    EXPECT_EQ(readToEnd(*stream), expected);
    // At the end: -1, and a count of 0 or less reads nothing.
    char byte = 0;
    EXPECT_EQ(stream->read(&byte, 1), -1);
    EXPECT_EQ(stream->seek(0, 0), 0);
    // The stream was rewound first, so there are bytes to read and a result of 0 can come only
    // from the count.
    EXPECT_EQ(stream->read(&byte, 0), 0);
    EXPECT_EQ(stream->read(&byte, -5), 0);

    // A request of 4 GiB + 10 bytes is clamped, not cut to its low 10.
    std::vector<char> whole(expected.size() + 16);
    // Cut to 32 bits, the count would be 10 and so would the result. The buffer is only 16 bytes
    // longer than the file, which is enough because the read ends with the file.
    EXPECT_EQ(stream->read(whole.data(), 0x100000000LL + 10), static_cast<long long>(expected.size()));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), reinterpret_cast<std::uint8_t const*>(whole.data())));

    // A copy is a stream of its own, from the start.
    EXPECT_EQ(stream->seek(100, 0), 100);
    // The copy begins at 0 although the original stands at 100. Reading the copy to its end must
    // not move the original: seek(0, 1) goes nowhere from the current position and so reports it,
    // still 100.
    std::shared_ptr<PaldMXFStream> const copy = stream->copy();
    EXPECT_EQ(readToEnd(*copy), expected);
    EXPECT_EQ(stream->seek(0, 1), 100);

    // The toolkit reads the stream as it reads zentcat's file.
    std::shared_ptr<PaldMXF> const viaStream = PaldObjCAPI::createWithStream(stream);
    std::shared_ptr<PaldMXF> const viaFile = PaldObjCAPI::createWithFile(disc.written[0]);
    ASSERT_TRUE(viaStream && viaFile);
    EXPECT_EQ(viaStream->duration(), viaFile->duration());
    // Compared with the fixture's own duration too, since two equally wrong readings would still
    // agree with each other.
    EXPECT_EQ(viaStream->duration(), disc.disc.essenceClips[0].duration);
    EXPECT_EQ(viaStream->indexTable()->countOfEditUnit(), viaFile->indexTable()->countOfEditUnit());
    ASSERT_TRUE(viaStream->userMetadata());
    EXPECT_EQ(viaStream->userMetadata(), viaFile->userMetadata());
    EXPECT_EQ(Foundation::valueForKey(*viaStream->userMetadata(), "MaterialPackageUID"),
              Foundation::valueForKey(*viaFile->userMetadata(), "MaterialPackageUID"));
    // Two missing values would compare equal, so the presence of a start timecode is checked by
    // itself.
    EXPECT_FALSE(Foundation::valueForKey(*viaStream->userMetadata(), "StartTimecode").isNull());
    ASSERT_TRUE(viaStream->nrtMetadata() && viaFile->nrtMetadata());
    EXPECT_EQ(viaStream->nrtMetadata()->ltcChangeTable(), viaFile->nrtMetadata()->ltcChangeTable());

    // The size alone, through a stream of its own.
    std::optional<ZentFileSize> const size =
        ZentFileProperties::filePropertiesWithVirtualClip(disc.clipPath(L"Interview"));
    ASSERT_TRUE(size);
    EXPECT_EQ(size->size, static_cast<long long>(expected.size()));
    // An alias the disc does not have gives no value here and raises nothing.
    EXPECT_FALSE(ZentFileProperties::filePropertiesWithVirtualClip(disc.clipPath(L"Nobody")));
}

TEST(Facade, RootDocumentsAndContents)
{
    AliasDisc const disc({Interview});
    // The generated profile, as a mount at the same instant writes it.
    Foundation::ScopedClockSource const clock(
        std::make_shared<Foundation::FixedClockSource>(Foundation::TimePoint(std::chrono::seconds(1262304000))));
    auto const manager = std::make_shared<ZENTCORE::VolumeManager>();
    std::shared_ptr<ZENTCORE::FileStructureManager> const mounted =
        manager->CreateVolume(disc.disc.root, _ZENT_NAMING_ARBITRARY);
    // Copied out while the volume is still mounted, so the reference bytes do not depend on it
    // after CloseVolume.
    Bytes const profile(mounted->getMediaProfileBytes()->begin(), mounted->getMediaProfileBytes()->end());
    manager->CloseVolume(mounted);

    std::shared_ptr<ZentVolume> const volume = ZentVolumeFactory::volumeWithPath(disc.path(), true);
    // The same document is asked for in two ways, from the factory with nothing but a path and
    // from a volume that is already open; both have to agree with the direct mount.
    for (std::shared_ptr<ZentStream> const& stream :
         {ZentStreamFactory::streamWithVirtualRootFile(disc.path() + "/MEDIAPRO.XML"),
          volume->streamWithVirtualRootFile(disc.path() + "/MEDIAPRO.XML")}) {
        ASSERT_TRUE(stream->exists());
        EXPECT_EQ(stream->path(), "/MEDIAPRO.XML");
        // Starting from the middle shows that contents() gives the whole document whatever the
        // position, and that it puts the position back afterwards.
        long long const middle = static_cast<long long>(profile.size() / 2);
        EXPECT_EQ(stream->seek(middle, 0), middle);
        EXPECT_EQ(stream->contents(), profile);
        EXPECT_EQ(stream->seek(0, 1), middle);
    }
    // An empty file has empty contents; a killed stream none.
    std::shared_ptr<ZentStream> const empty = volume->streamWithVirtualClip(disc.path() + "/General/empty.txt");
    ASSERT_TRUE(empty->exists());
    EXPECT_EQ(empty->contents(), Bytes());
    empty->kill();
    EXPECT_EQ(empty->contents(), std::nullopt);
}

TEST(Facade, KilledStreamsStayKilled)
{
    AliasDisc const disc({Interview});
    Bytes const expected = readFileBytes(disc.written[0]);
    std::shared_ptr<ZentStream> const stream = ZentStreamFactory::streamWithVirtualClip(disc.clipPath(L"Interview"));

    // The reader reads a piece, another thread kills the stream, and the
    // reader's next read fails.
    std::mutex mutex;
    std::condition_variable changed;
    // Both flags are guarded by mutex and tested by the waits' predicates, so a notification sent
    // before the other side begins to wait is not lost.
    bool read = false;
    bool killed = false;
    std::thread killer([&] {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return read; });
        stream->kill();
        killed = true;
        changed.notify_all();
    });
    std::vector<char> buffer(Piece);
    // A full piece has to arrive here, so that the next read's failure is due to the kill and not
    // to the file.
    EXPECT_EQ(stream->read(buffer.data(), Piece), Piece);
    {
        std::unique_lock lock(mutex);
        read = true;
        changed.notify_all();
        // The wait gives up the mutex, which the killer needs to see read and to set killed.
        changed.wait(lock, [&] { return killed; });
    }
    killer.join();
    EXPECT_EQ(failureOf([&] { stream->read(buffer.data(), Piece); }), "stream killed");
    EXPECT_EQ(failureOf([&] { stream->seek(0, 0); }), "stream killed");
    // Neither reopening nor closing first lifts it; a copy is not killed.
    stream->reopen();
    EXPECT_EQ(failureOf([&] { stream->read(buffer.data(), Piece); }), "stream killed");
    stream->close();
    stream->reopen();
    EXPECT_EQ(failureOf([&] { stream->read(buffer.data(), Piece); }), "stream killed");
    // The copy still delivers the whole clip, so a kill belongs to one stream object and not to
    // the file or its volume.
    EXPECT_EQ(readToEnd(*stream->copy()), expected);
}

TEST(Facade, FailedAndClosedStreams)
{
    AliasDisc const disc({Interview});
    TemporaryFolder const plain;
    // Only the Clip folder exists: the path has the usual form, but there is no disc index behind
    // it.
    std::filesystem::create_directories(plain.path() + "/Clip");
    std::vector<char> buffer(16);

    // A folder that is not a disc layout, and a clip the disc does not have.
    for (std::string const& path : {plain.path() + "/Clip/C0001.MXF", disc.clipPath(L"Nobody")}) {
        SCOPED_TRACE(path);
        std::shared_ptr<ZentStream> const stream = ZentStreamFactory::streamWithVirtualClip(path);
        // Making the stream raises nothing in either case. The failure shows in exists(), in the
        // zero sizes and in the texts of later calls.
        EXPECT_FALSE(stream->exists());
        EXPECT_EQ(stream->size(), 0);
        EXPECT_EQ(stream->fileSize(), 0);
        EXPECT_EQ(failureOf([&] { stream->read(buffer.data(), 16); }), "error reading file");
        EXPECT_EQ(failureOf([&] { stream->seek(0, 0); }), "error seeking file");
        EXPECT_EQ(stream->contents(), std::nullopt);
    }
    // Opening the volume itself does raise, unlike asking the stream factory for a clip in the
    // same folder.
    Foundation::Exception const raised = raisedBy([&] { ZentVolumeFactory::volumeWithPath(plain.path(), true); });
    EXPECT_EQ(raised.name(), "Zent SDK Exception");
    // rfind from position 0 tests for the prefix alone. The length check then wants some cause
    // after it, whose wording is left open.
    EXPECT_EQ(raised.reason().rfind("Exception creating volume: ", 0), 0u) << raised.reason();
    EXPECT_GT(raised.reason().size(), std::string("Exception creating volume: ").size());

    // Closed: "not open" and size 0 until reopened; whence outside 0..2.
    std::shared_ptr<ZentStream> const stream = ZentStreamFactory::streamWithVirtualClip(disc.clipPath(L"Interview"));
    // Tried while the stream is open, so the refusal comes from the direction and not from a
    // closed stream.
    EXPECT_EQ(failureOf([&] { stream->seek(0, 3); }), "invalid seekdir");
    EXPECT_EQ(failureOf([&] { stream->seek(0, -1); }), "invalid seekdir");
    stream->close();
    EXPECT_FALSE(stream->exists());
    EXPECT_EQ(stream->fileSize(), 0);
    EXPECT_EQ(failureOf([&] { stream->read(buffer.data(), 16); }), "not open");
    EXPECT_EQ(failureOf([&] { stream->seek(0, 0); }), "not open");
    stream->reopen();
    // The same object is usable again after reopen(): closing can be undone, where killing cannot.
    EXPECT_EQ(readToEnd(*stream), readFileBytes(disc.written[0]));
}

// A clip whose files or folder are links reads through the objects as
// zentcat writes it while the links stay inside the disc folder; one that
// leads out (relative, absolute, through a second link, to /dev/zero) does
// not open, is given no size and no real path.
TEST(Facade, ClipsFollowLinksOnlyInsideTheDiscFolder)
{
    AliasDisc const disc({Interview});
    Bytes const expected = readFileBytes(disc.written[0]);
    // The second path lies in the scratch folder and therefore outside the disc folder.
    DiscLinks links(disc.path(), disc.scratch.path() + "/elsewhere");
    std::string const clip = disc.clipPath(L"Interview");
    // Covers the clip's folder, files inside it and the disc's index, each replaced by every kind
    // of link in turn.
    for (std::string const relative :
         {"MIDUN/CLPR/C0001", "MIDUN/CLPR/C0001/C0001V01.MXF", "MIDUN/CLPR/C0001/C0001A01.MXF",
          "MIDUN/CLPR/C0001/C0001R01.BIM", "MIDUN/CLPR/C0001/C0001I01.PPN", "MIDUN/CLPR/C0001/C0001M01.XML",
          "MIDUN/INDEX.XML"}) {
        for (DiscLink const link : discLinks()) {
            SCOPED_TRACE(relative + ", " + nameOf(link));
            // Kept by name for the whole pass, because the stream, the size and the real path
            // below must all be asked for while the link is in place.
            DiscLinks::Replaced const swapped = links.replace(relative, link);
            std::optional<Bytes> read;
            // An outward link may show as a stream that does not exist, as a raised exception or
            // as a failing read, depending on what it replaces. Each of these leaves read empty,
            // as it is assigned only after the stream was read to its end.
            try {
                std::shared_ptr<ZentStream> const stream = ZentStreamFactory::streamWithVirtualClip(clip);
                if (stream->exists())
                    read = readToEnd(*stream);
            } catch (Foundation::Exception const&) {
            } catch (std::ios_base::failure const&) {
            }
            // Asked with no try around it: whatever the link, the size has to come back as a value
            // or as nothing, without an exception.
            std::optional<ZentFileSize> const size = ZentFileProperties::filePropertiesWithVirtualClip(clip);
            std::optional<std::string> real;
            try {
                real = ZentVolumeFactory::volumeWithPath(disc.path(), true)->physicalPathForVirtualClip(clip);
            } catch (Foundation::Exception const&) {
            }
            if (leadsInside(link)) {
                EXPECT_TRUE(read == expected);
                ASSERT_TRUE(size);
                EXPECT_EQ(size->size, static_cast<long long>(expected.size()));
                // The real path is the clip's place within the disc folder, even when that place
                // is itself a link.
                EXPECT_EQ(real, disc.path() + "/MIDUN/CLPR/C0001");
            } else {
                // No bytes and other bytes both pass; what must not happen is that the clip's own
                // content arrives through an outward link.
                EXPECT_FALSE(read == expected);
                EXPECT_FALSE(size && size->size == static_cast<long long>(expected.size()));
                // The real path is that of the clip's folder, so it must vanish when the folder or
                // the index leads out. For a link on a single file inside the folder nothing is
                // asked of it.
                if (relative == "MIDUN/CLPR/C0001" || relative == "MIDUN/INDEX.XML") {
                    EXPECT_EQ(real, std::nullopt);
                }
            }
        }
    }
}

TEST(Facade, ExceptionTexts)
{
    // The text is made from the action passed to guarded and the cause. A Foundation exception
    // adds its reason only, so "inner" is kept and "Other" dropped. A thrown 7 has no text and
    // gives the "Unknown exception" form.
    struct Case {
        std::function<void()> body;
        std::string reason;
    } const cases[] = {
        {[] { throw std::runtime_error("no such thing"); }, "Exception creating volume: no such thing"},
        {[] { throw Foundation::Exception("Other", "inner"); }, "Exception creating volume: inner"},
        {[] { throw 7; }, "Unknown exception creating volume"},
    };
    for (Case const& c : cases) {
        Foundation::Exception const raised =
            raisedBy([&] { ZentSDKException::guarded("creating volume", [&] { c.body(); }); });
        EXPECT_EQ(raised.name(), "Zent SDK Exception");
        EXPECT_EQ(raised.reason(), c.reason);
    }
}

namespace {

// The machine's time zone for the scope, then the one before.
class ScopedTimeZone {
public:
    // The old value is copied into a string, because setenv may invalidate the pointer getenv
    // returned. tzset makes the C library take up the new zone at once, which localtime_r need not
    // do by itself.
    explicit ScopedTimeZone(char const* zone)
    {
        if (char const* old = std::getenv("TZ"))
            old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // A TZ that was not set has to be removed again: leaving it set to an empty text would not be
    // the same state.
    ~ScopedTimeZone()
    {
        if (old_)
            ::setenv("TZ", old_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    // A copy would put the old zone back a second time, possibly while another scope is active.
    ScopedTimeZone(ScopedTimeZone const&) = delete;
    ScopedTimeZone& operator=(ScopedTimeZone const&) = delete;

private:
    std::optional<std::string> old_;
};

// Each extreme starts at the opposite end of the range, so the first file replaces both.
struct Stamps {
    std::int64_t oldestChange = LLONG_MAX;
    std::int64_t newestModification = LLONG_MIN;
};

// Files with change times 50 and 70 and modification times 40 and 60 give 50 as the oldest change
// and 60 as the newest modification.
Stamps stampsOf(std::vector<std::string> const& files)
{
    Stamps stamps;
    for (std::string const& file : files) {
        struct stat status {};
        EXPECT_EQ(::stat(file.c_str(), &status), 0) << file;
        // The type is named because st_ctime is a time_t, which need not be the same type as
        // int64_t, and std::min cannot deduce one type from two.
        stamps.oldestChange = std::min<std::int64_t>(stamps.oldestChange, status.st_ctime);
        stamps.newestModification = std::max<std::int64_t>(stamps.newestModification, status.st_mtime);
    }
    return stamps;
}

// The separate files a clip's record is made from.
std::vector<std::string> filesOf(DiscClip const& clip)
{
    std::vector<std::string> files{clip.videoPath, clip.rtMetaPath, clip.nrtMetaPath};
    files.insert(files.end(), clip.audioPaths.begin(), clip.audioPaths.end());
    return files;
}

// Drops the fraction of a second, so that the result compares with st_mtime, which counts whole
// seconds.
std::int64_t secondsOf(Foundation::TimePoint time)
{
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

} // namespace

TEST(Facade, ClipPropertiesInEveryTimeZone)
{
    AliasDisc const disc({Interview, Harbour});
    DiscClip const& interview = disc.disc.essenceClips[0];
    DiscClip const& harbour = disc.disc.essenceClips[1];
    std::string const editList = disc.path() + "/MIDUN/EDTR/E0001/E0001E01.SMI";
    // A read-only clip folder and a read-only edit list are locked.
    ASSERT_EQ(::chmod(harbour.clipFolder.c_str(), 0555), 0);
    ASSERT_EQ(::chmod(editList.c_str(), 0444), 0);

    // files lists what the expected dates are worked out from: several files for a clip, a single
    // one for the edit list.
    struct Expected {
        std::string name;
        std::string virtualPath;
        std::vector<std::string> files;
        bool locked;
    } const records[] = {
        {"Interview.MXF", "/Clip/Interview.MXF", filesOf(interview), false},
        {"Harbour.MXF", "/Clip/Harbour.MXF", filesOf(harbour), true},
        {"Cut.SMI", "/Edit/Cut.SMI", {editList}, true},
    };
    // Clips and edit lists are listed separately and joined by name. merge keeps the entry already
    // there on a clash, but the names differ by their extension.
    std::map<std::string, std::uint64_t> listed = disc.listedSizes("Clip/*.MXF");
    listed.merge(disc.listedSizes("Edit/*.SMI"));
    // The zones lie at UTC, east of it and west of it. File times count from the epoch and do not
    // depend on the zone, so a local offset slipping into the dates would shift them in Tokyo or
    // New York.
    for (char const* zone : {"UTC", "Asia/Tokyo", "America/New_York"}) {
        SCOPED_TRACE(zone);
        ScopedTimeZone const inZone(zone);
        // A new volume in each pass, made after the zone is set, so that no properties cached
        // under the previous zone are seen.
        std::shared_ptr<ZentVolume> const volume = ZentVolumeFactory::volumeWithPath(disc.path(), true);
        for (Expected const& record : records) {
            SCOPED_TRACE(record.name);
            ZentClipProperties const properties = volume->filePropertiesWithVirtualClip(record.name);
            Stamps const stamps = stampsOf(record.files);
            EXPECT_EQ(properties.locked, record.locked);
            // Stops the test before listed[record.name], which would otherwise add a size of 0 for
            // a name zentls did not list.
            ASSERT_EQ(listed.count(record.name), 1u);
            EXPECT_EQ(properties.size, listed[record.name]);
            EXPECT_EQ(properties.creation, stamps.oldestChange);
            EXPECT_EQ(secondsOf(properties.modification), stamps.newestModification);
            // Any folder in the path is ignored.
            EXPECT_EQ(volume->filePropertiesWithVirtualClip("/Some/Where/" + record.name).size, properties.size);
            // A path is accepted with the disc folder in front as well as from the disc's own
            // root.
            EXPECT_TRUE(volume->virtualClipExists(disc.path() + record.virtualPath));
            EXPECT_TRUE(volume->virtualClipExists(record.virtualPath));
        }
        // Asking for the properties of an unknown clip raises, while asking whether it exists
        // simply answers false, for an empty path too.
        Foundation::Exception const unknown = raisedBy([&] { volume->filePropertiesWithVirtualClip("Nobody.MXF"); });
        EXPECT_EQ(unknown.name(), "Zent SDK Exception");
        EXPECT_EQ(unknown.reason(), "Exception getting file properties for clip: no cached properties for path");
        EXPECT_FALSE(volume->virtualClipExists(disc.clipPath(L"Nobody")));
        EXPECT_FALSE(volume->virtualClipExists(""));

        // The real clip folder, from the full path or the path inside.
        for (std::string const& path : {disc.clipPath(L"Interview"), std::string("/Clip/Interview.MXF")})
            EXPECT_EQ(volume->physicalPathForVirtualClip(path), disc.path() + "/MIDUN/CLPR/C0001");
        Foundation::Exception const missing = raisedBy([&] { volume->physicalPathForVirtualClip("/Clip/Nobody.MXF"); });
        EXPECT_EQ(missing.name(), "Zent SDK Exception");
        EXPECT_EQ(missing.reason(), "Exception getting the path for a clip: no physical mapping for path");
    }

    // A file touched after the listing shows its time (one past 2038) only
    // once the properties are invalidated.
    std::shared_ptr<ZentVolume> const volume = ZentVolumeFactory::volumeWithPath(disc.path(), true);
    // This first question puts the properties in the cache before the file is touched.
    std::int64_t const before = secondsOf(volume->filePropertiesWithVirtualClip("Interview.MXF").modification);
    // Larger than 2147483647, the highest value of a signed 32-bit count of seconds, so a time
    // squeezed into 32 bits would come back wrong.
    std::int64_t const later = 2222222222;
    // The two entries are the access and the modification time. Touching one audio file is enough,
    // because the newest modification among the clip's files is the one reported.
    timespec const times[2] = {{later, 0}, {later, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, interview.audioPaths[0].c_str(), times, 0), 0);
    EXPECT_EQ(secondsOf(volume->filePropertiesWithVirtualClip("Interview.MXF").modification), before);
    volume->invalidateClipProperties();
    EXPECT_EQ(secondsOf(volume->filePropertiesWithVirtualClip("Interview.MXF").modification), later);
    ::chmod(harbour.clipFolder.c_str(), 0755);
}

TEST(Facade, OneVolumeSharedByThreads)
{
    AliasDisc const disc({Interview, Harbour, {"hd_25_4ch", L"C0003", L"Street"}, {"dv_525", L"C0004", L"Market"}});
    std::vector<std::wstring> const aliases{L"Interview", L"Harbour", L"Street", L"Market"};
    // Filled before the threads start and only read by them afterwards, so it needs no lock.
    std::vector<Bytes> expected;
    for (std::string const& file : disc.written)
        expected.push_back(readFileBytes(file));
    std::shared_ptr<ZentVolume> const volume = ZentVolumeFactory::volumeWithPath(disc.path(), true);

    // The first reader's first stream is handed to the killer once a piece
    // of it is read; the reader carries on until the kill reaches it.
    std::mutex mutex;
    std::condition_variable changed;
    // victim and killed are guarded by mutex; a null victim tells the killer that the first piece
    // has not been read yet.
    std::shared_ptr<ZentStream> victim;
    bool killed = false;
    // Each reader writes to its own slot and the test looks at them after the joins, so no lock is
    // needed. The vector is given its full size now because the readers hold references into it.
    std::vector<std::string> failures(aliases.size());
    auto const reader = [&](std::size_t at) {
        std::string& failure = failures[at];
        try {
            std::string const path = disc.clipPath(aliases[at]);
            std::string const name = util::narrow(aliases[at]) + ".MXF";
            for (int round = 0; round < 3; ++round) {
                std::shared_ptr<ZentStream> const stream = volume->streamWithVirtualClip(path);
                // Only reader 0 in round 0 gives up its stream. The round ends with continue,
                // since a killed stream cannot be compared to its end; rounds 1 and 2 then read
                // Interview in full.
                if (at == 0 && round == 0) {
                    std::vector<char> piece(Piece);
                    // A wrong count is noted and the round goes on, because the killer waits until
                    // victim is set and the test waits for the killer.
                    if (stream->read(piece.data(), Piece) != Piece)
                        failure += "first piece; ";
                    std::unique_lock lock(mutex);
                    victim = stream;
                    changed.notify_all();
                    // Waiting releases the mutex, so the killer can take it, find the victim and
                    // report back.
                    changed.wait(lock, [&] { return killed; });
                    if (failureOf([&] { stream->read(piece.data(), Piece); }) != "stream killed")
                        failure += "not killed; ";
                    continue;
                }
                if (readToEnd(*stream) != expected[at])
                    failure += "bytes of round " + std::to_string(round) + "; ";
                stream->close();
                // The size in the properties has to equal the number of bytes read, even while
                // other readers discard the cached properties.
                if (volume->filePropertiesWithVirtualClip(name).size != expected[at].size())
                    failure += "size of round " + std::to_string(round) + "; ";
                // Discards the shared properties in the middle round, when other readers may be
                // using them; round 2 then has to get the same size again.
                if (round == 1)
                    volume->invalidateClipProperties();
            }
        } catch (std::exception const& raised) {
            // An exception leaving a thread's function would end the program through
            // std::terminate, so its text becomes this reader's failure.
            failure += raised.what();
        }
    };
    // The threads work on this function's locals by reference and so must be joined before it
    // returns.
    std::vector<std::thread> threads;
    for (std::size_t at = 0; at < aliases.size(); ++at)
        threads.emplace_back(reader, at);
    threads.emplace_back([&] {
        std::unique_lock lock(mutex);
        // The predicate is true at once if the stream was handed over before this thread got here.
        changed.wait(lock, [&] { return victim != nullptr; });
        // Called from a thread other than the stream's reader, while the remaining readers may be
        // reading from the same volume.
        victim->kill();
        killed = true;
        changed.notify_all();
    });
    for (std::thread& thread : threads)
        thread.join();
    for (std::size_t at = 0; at < aliases.size(); ++at)
        EXPECT_EQ(failures[at], "") << util::narrow(aliases[at]);
}
