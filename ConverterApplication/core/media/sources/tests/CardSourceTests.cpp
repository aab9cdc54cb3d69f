// Card folders: the media profile's clips and takes as a source's clips, a
// take whose parts lie on several cards, and the synchronisation keyed by
// the profile's UMIDs.
#include "ConverterApplication/TestSupport/MediaFolders.h"
#include "ConverterApplication/core/store/catalogue/tests/CatalogueTestSupport.h"
#include "ConverterApplication/core/media/clips/LumoClipProperties.h"
#include "ConverterApplication/core/media/clips/LumoKlobClipMedia.h"
#include "ConverterApplication/core/media/clips/LumoLibrary.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "Foundation/UserDefaults.h"
#include "Devices/TestSupport/FakeMounts.h"
#include "ObjectAPI/PaldEssenceMark.h"
#include "ConverterApplication/core/media/movies/LumoCompoundMovieMaker.h"
#include "ConverterApplication/core/media/movies/LumoKlobImporter.h"
#include "ConverterApplication/core/media/movies/LumoReferenceMovieBuilder.h"
#include "ConverterLibrary/LumoMovieUtilities.h"
#include "ConverterLibrary/LumoSubclip.h"
#include "QuickTime/Movies.h"
#include "ConverterApplication/core/support/LumoCodecLookup.h"
#include "ConverterApplication/core/actions/LumoFinalCutProIntegration.h"
#include "ConverterApplication/core/actions/LumoSourcesCategory.h"
#include "ConverterApplication/core/media/sources/LumoSourceFactory.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"
#include "ConverterApplication/core/media/sources/MXFKlobFileSource.h"
#include "ConverterApplication/core/media/sources/LumoSourceDisplayMetadata.h"
#include "ConverterApplication/core/media/tasks/LumoKlobWorkItems.h"
#include "Foundation/RunLoop.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <typeinfo>

namespace {

namespace fs = std::filesystem;

// The default cards, made once for the program (ffmpeg's essence is cached
// in the build tree; the cards are copied for each test that changes them).
std::string const& cardFixtureFolder()
{
    // An object, not a leaked pointer: its folder goes with the process,
    // rather than staying behind in the temporary folder after every run.
    static TemporaryFolder const folder;
    static CardFolders const made = makeCardFolder(CardFolderSpec(), folder.path());
    (void)made;
    return folder.path();
}

std::string readCardText(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> cardListing(MXFFileSource& source)
{
    std::vector<std::string> listed;
    for (std::shared_ptr<LumoMediaObject> const& clip : source.files())
        listed.push_back(clip->relativePath().value_or("(none)") + " " + std::to_string(clip->type()));
    std::ranges::sort(listed);
    return listed;
}

// Decompressors of the card codecs, so that card clips play.
class CardDecompressors : public LumoCodecLookup::ComponentSource {
public:
    long countDecompressors(QuickTime::OSType codec) override
    {
        return codec == QuickTime::fourCC("xdv9") || codec == QuickTime::fourCC("xdvc") ? 1 : 0;
    }
    QuickTime::OSErr firstDecompressorName(QuickTime::OSType, QuickTime::Handle name) override
    {
        QuickTime::SetHandleSize(name, 5);
        std::memcpy(*name, "\4xdv9", 5);
        return QuickTime::noErr;
    }
};

class CardSource : public CatalogueTest {
protected:
    CardSource()
    {
        fs::copy(cardFixtureFolder(), folder.path() + "/cards", fs::copy_options::recursive);
        LumoCodecLookup::setComponentSource(std::make_shared<CardDecompressors>());
    }
    ~CardSource() override
    {
        LumoLibrary::sharedLibrary().setSources({});
        LumoCodecLookup::setComponentSource(nullptr);
    }

    // Added as the application adds a folder, and listed in the library.
    std::shared_ptr<MXFKlobFileSource> add(std::string const& card)
    {
        LumoSourcesCategory::Sources const sources =
            LumoSourcesCategory::addSourcesForPath(list, folder.path() + "/cards/" + card, nullptr);
        EXPECT_EQ(sources.size(), 1u);
        auto source = sources.empty() ? nullptr : std::dynamic_pointer_cast<MXFKlobFileSource>(sources.front());
        EXPECT_NE(source, nullptr);
        if (!source)
            return nullptr;
        LumoLibrary::sharedLibrary().editSources([&](LumoLibrary::Sources& all) { all.push_back(source); });
        // Every clip's metadata as the metadata items read it on the worker
        // (a source made again finds its clips in the catalogue, whose saves
        // wait a little).
        for (std::shared_ptr<LumoMediaObject> const& clip : source->MXFFileSource::files())
            clip->mergeMetadataPackage(clip->fetchClipMetadata());
        return source;
    }

    static std::shared_ptr<LumoKlobTakeMedia> takeOf(MXFFileSource& source)
    {
        for (std::shared_ptr<LumoMediaObject> const& clip : source.files())
            if (auto take = std::dynamic_pointer_cast<LumoKlobTakeMedia>(clip))
                return take;
        return nullptr;
    }

    std::string card(std::string const& name) const { return folder.path() + "/cards/" + name; }

    LumoSourceList list;
};

} // namespace

TEST(CardLayout, ALayoutIsFoundAtItsRootItsKlobOrItsClipFolder)
{
    TemporaryFolder const folder;
    struct Case {
        char const* name;
        std::vector<char const*> folders;
        std::vector<char const*> files;
        char const* chosen; // below the case's folder
        bool layout;
        char const* root;
    };
    Case const cases[] = {
        {"root", {"Klob/CLPR"}, {"Klob/MEDIAPRO.XML"}, "", true, ""},
        {"other case", {"KLOB/clpr"}, {"KLOB/mediapro.xml"}, "", true, ""},
        {"klob chosen", {"Klob/CLPR"}, {"Klob/MEDIAPRO.XML"}, "/Klob", true, ""},
        {"clpr chosen", {"Klob/CLPR"}, {"Klob/MEDIAPRO.XML"}, "/Klob/CLPR", true, ""},
        {"no profile", {"Klob/CLPR"}, {}, "", false, ""},
        {"profile a folder", {"Klob/CLPR", "Klob/MEDIAPRO.XML"}, {}, "", false, ""},
        {"clpr a file", {"Klob"}, {"Klob/CLPR", "Klob/MEDIAPRO.XML"}, "", false, ""},
        {"clpr elsewhere", {"Other/CLPR"}, {"Other/MEDIAPRO.XML"}, "/Other/CLPR", false, ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const base = folder.path() + "/" + c.name;
        for (char const* inner : c.folders)
            fs::create_directories(base + "/" + inner);
        for (char const* inner : c.files) {
            fs::create_directories(fs::path(base + "/" + inner).parent_path());
            std::ofstream(base + "/" + inner) << "<MediaProfile/>";
        }
        std::string name = "untouched";
        std::string root = "untouched";
        ASSERT_EQ(MXFKlobFileSource::looksLikeKlob(base + c.chosen, name, root), c.layout);
        EXPECT_EQ(root, c.layout ? base + c.root : "untouched");
        if (c.layout) {
            EXPECT_EQ(name, fs::path(base + c.chosen).filename().string());
        }
        // The open panel shows a layout only at its root.
        EXPECT_EQ(LumoSourceFactory::sharedFactory().showFilenameInOpenPanel(base + c.chosen),
                  !c.layout || std::string(c.chosen).empty());
    }
    // The folder fabricator makes the card folder's source at its root.
    LumoSourceFabricator::Sources const sources =
        LumoFileSourceFabricator().sourcesForURL("file://" + folder.path() + "/clpr%20chosen/Klob/CLPR");
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_NE(dynamic_cast<MXFKlobFileSource*>(sources.front().get()), nullptr);
    EXPECT_EQ(sources.front()->pathNoValidate(), folder.path() + "/clpr chosen");
    EXPECT_EQ(sources.front()->layoutStyle(), 3);
    EXPECT_EQ(LumoSourceFactory::sharedFactory().sourceForType(4)->discType(), 4);
}

// A card reader's folder (A/, B/ and C/ each a card's root) gives a
// source per card, as each mounted card would; a chosen clip file gives the
// source of the layout it lies in, or of its own folder.
TEST(CardLayout, AReadersFolderGivesACardSourcePerCardAndAChosenFileItsLayoutsFolder)
{
    TemporaryFolder const folder;
    std::string const reader = folder.path() + "/reader";
    for (char const* card : {"A", "B", "C"}) {
        fs::create_directories(reader + "/" + card + "/Klob/CLPR");
        fs::create_directories(reader + "/" + card + "/Klob/Clip");
        std::ofstream(reader + "/" + card + "/Klob/MEDIAPRO.XML") << "<MediaProfile/>";
    }
    // Neither a card nor the reader's: a folder of its own, and a link out.
    fs::create_directories(reader + "/Notes");
    fs::create_directories(folder.path() + "/D/Klob/CLPR");
    std::ofstream(folder.path() + "/D/Klob/MEDIAPRO.XML") << "<MediaProfile/>";
    fs::create_directory_symlink(folder.path() + "/D", reader + "/D");
    EXPECT_EQ(LumoSourceFactory::cardRootsInFolder(reader),
              (std::vector<std::string>{reader + "/A", reader + "/B", reader + "/C"}));
    LumoSourceFabricator::Sources const cards = LumoFileSourceFabricator().sourcesForURL("file://" + reader);
    ASSERT_EQ(cards.size(), 3u);
    for (std::size_t i = 0; i < cards.size(); ++i) {
        EXPECT_NE(dynamic_cast<MXFKlobFileSource*>(cards[i].get()), nullptr);
        EXPECT_EQ(cards[i]->pathNoValidate(), reader + "/" + std::string(1, char('A' + i)));
    }
    // A folder of neither kind stays one folder source.
    LumoSourceFabricator::Sources const notes = LumoFileSourceFabricator().sourcesForURL("file://" + reader + "/Notes");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(typeid(*notes.front()), typeid(MXFFileSource));

    fs::create_directories(folder.path() + "/disc/Clip");
    fs::create_directories(folder.path() + "/disc/Sub");
    fs::create_directories(folder.path() + "/disc/Edit");
    fs::create_directories(folder.path() + "/plain");
    struct Case {
        std::string file;
        std::string folder;
    } const cases[] = {
        {folder.path() + "/disc/Clip/C0001.MXF", folder.path() + "/disc"},
        {folder.path() + "/disc/Edit/E0001E01.SMI", folder.path() + "/disc"},
        {reader + "/B/Klob/Clip/B0001.MP4", reader + "/B"},
        {folder.path() + "/plain/A clip.mxf", folder.path() + "/plain"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(LumoSourceFactory::sourceFolderForFile(c.file), c.folder) << c.file;
}

TEST_F(CardSource, ACardListsItsTakesAndTheClipsNoTakeOwns)
{
    std::shared_ptr<MXFKlobFileSource> const a = add("A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(cardListing(*a), (std::vector<std::string>{"/Klob/Clip/A0002.MP4 0", "/Klob/Take/T0001.SMI 1"}));
    // The sources list counts what the card lists.
    EXPECT_EQ(a->sourceDescription(), "<not localized - 2 clips>");
    // The take's part is held, out of the list, and knows its owner.
    std::string const takeUmid = takeOf(*a)->umidString().value_or("");
    ASSERT_FALSE(takeUmid.empty());
    EXPECT_TRUE(a->containsFileWithPath(card("A") + "/Klob/Clip/A0001.MP4"));
    std::vector<std::shared_ptr<LumoMediaObject>> const parts =
        takeOf(*a)->clipReferencesAsClips().value_or(std::vector<std::shared_ptr<LumoMediaObject>>());
    ASSERT_EQ(parts.size(), 1u);
    auto const a0001 = std::dynamic_pointer_cast<LumoKlobClipMedia>(parts.front());
    ASSERT_NE(a0001, nullptr);
    // The owner as the profile writes it; the take's UMID as clips keep theirs.
    std::string owner = a0001->ownerUmid().value_or("");
    std::ranges::transform(owner, owner.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    EXPECT_EQ(owner, takeUmid);
    EXPECT_EQ(a0001->physicalXmlPath(), card("A") + "/Klob/Clip/A0001M01.XML");
    EXPECT_EQ(a0001->durationFromMetadata(), 30 * a0001->sampleDurationFromMetadata());
    EXPECT_EQ(a->proxyPathFromClipPath(a0001->pathNoValidate()), a0001->pathNoValidate());
    EXPECT_FALSE(a->canDeleteClip(*a0001));
    EXPECT_FALSE(a->canRenameClip(*a0001));
    // Hidden files never become clips.
    EXPECT_EQ(a->mediaObjectFactoryForPath(card("A") + "/Klob/Clip/._A0001.MP4"), nullptr);
    EXPECT_NE(a->mediaObjectFactoryForPath(card("A") + "/Klob/Clip/A0001.mp4"), nullptr);
    EXPECT_EQ(a->mediaObjectFactoryForPath(card("A") + "/Klob/Clip/A0001.MXF"), nullptr);
    // A card clip's codec follows the card table: 720 lines at 35 Mb/s.
    EXPECT_EQ(a0001->codec(), QuickTime::fourCC("xdv9"));
    // Its placeholder has the clip's size.
    EXPECT_EQ(a0001->placeholderTrackDimensions(), (std::pair<std::int32_t, std::int32_t>{1280 * 65536, 720 * 65536}));

    // Synchronised again, nothing changes.
    a->synchronise();
    EXPECT_EQ(cardListing(*a).size(), 2u);
}

TEST_F(CardSource, SpanningFollowsTheCardsThatAreAdded)
{
    struct Case {
        char const* name;
        std::vector<char const*> cards;
        char const* card; // whose take is asked
        bool spanned;
        bool complete;
        std::string location;
    };
    std::string const incomplete = "<not localized - <not localized - Clip> (Incomplete)>";
    Case const cases[] = {
        {"A alone", {"A"}, "A", true, false, "<not localized - (Continues on another card)>"},
        {"A and C", {"A", "C"}, "A", true, false,
         "<not localized - (Continues with C0001.MP4 on C)>"},
        {"C alone", {"C"}, "C", true, true, ""},
        {"all three", {"A", "B", "C"}, "B", true, false, "<not localized - (Continues with C0001.MP4 on C)>"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        LumoLibrary::sharedLibrary().setSources({});
        std::map<std::string, std::shared_ptr<MXFKlobFileSource>> added;
        for (char const* name : c.cards)
            added[name] = add(name);
        std::shared_ptr<LumoKlobTakeMedia> const take = takeOf(*added.at(c.card));
        ASSERT_NE(take, nullptr);
        EXPECT_EQ(take->isSpanned(), c.spanned);
        EXPECT_EQ(take->isComplete(), c.complete);
        EXPECT_EQ(take->enableWholeClipInMergeMetadata(), c.complete);
        EXPECT_EQ(take->incompleteClipLocation(), c.location);
        EXPECT_EQ(take->displayType(), c.complete ? "<not localized - Clip>" : incomplete);
        // The parts found are those of the cards added.
        EXPECT_EQ(take->clipReferencesAsClips().value_or(std::vector<std::shared_ptr<LumoMediaObject>>()).size(),
                  c.cards.size());
    }
}

TEST_F(CardSource, ATakeWithAnAbsentCardImportsStandInsOfItsPartsLength)
{
    std::shared_ptr<MXFKlobFileSource> const a = add("A");
    std::shared_ptr<MXFKlobFileSource> const c = add("C");
    std::shared_ptr<LumoKlobTakeMedia> const take = takeOf(*a);
    ASSERT_NE(take, nullptr);
    std::vector<LumoKlobTakeMedia::ImportPart> const parts = take->clipReferencesAsClipsForImport();
    ASSERT_EQ(parts.size(), 3u);
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<LumoMediaObject>>(parts[0]));
    EXPECT_EQ(std::get<std::shared_ptr<LumoMediaObject>>(parts[0])->source(), a.get());
    ASSERT_TRUE(std::holds_alternative<std::int64_t>(parts[1]));
    EXPECT_EQ(std::get<std::int64_t>(parts[1]), 20);
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<LumoMediaObject>>(parts[2]));
    EXPECT_EQ(std::get<std::shared_ptr<LumoMediaObject>>(parts[2])->source(), c.get());
    // The absent part lies on frames 30 to 49 of the take.
    struct Range {
        std::uint64_t in;
        std::uint64_t out;
        bool available;
    };
    for (Range const range : {Range{0, 25, true}, Range{25, 35, false}, Range{49, 60, false}, Range{50, 89, true}})
        EXPECT_EQ(take->subclipHasAvailableMedia(range.in, range.out), range.available) << range.in << "-" << range.out;
    // The stand-in says what it stands for.
    std::shared_ptr<PaldMXF> const standin = LumoKlobImporterFactory::standinImporterWithDuration(20);
    EXPECT_TRUE(standin->placeholder());
    EXPECT_EQ(standin->duration(), 20);
    EXPECT_FALSE(standin->userMetadata().has_value());
}

TEST_F(CardSource, SynchronisationIsKeyedByTheProfilesUmidsInAnyCase)
{
    // A card writing lower-case UMIDs loses nothing on synchronising.
    std::string const profile = card("A") + "/Klob/MEDIAPRO.XML";
    std::string text = readCardText(profile);
    for (std::size_t at = text.find(" umid=\""); at != std::string::npos; at = text.find(" umid=\"", at + 1))
        for (std::size_t i = at + 7; text[i] != '"'; ++i)
            text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    std::ofstream(profile, std::ios::binary) << text;
    std::shared_ptr<MXFKlobFileSource> const a = add("A");
    ASSERT_EQ(cardListing(*a).size(), 2u);
    a->synchronise();
    a->synchronise();
    EXPECT_EQ(cardListing(*a), (std::vector<std::string>{"/Klob/Clip/A0002.MP4 0", "/Klob/Take/T0001.SMI 1"}));
    std::string const part = card("A") + "/Klob/Clip/A0001.MP4";
    EXPECT_TRUE(a->containsFileWithPath(part));

    // The take deleted from the card (its material and its part's) goes, and
    // its part, which the list never showed, with it.
    for (char const* uri : {"./Take/T0001.SMI", "./Clip/A0001.SMI"}) {
        std::size_t const at = text.find(std::string("<Material uri=\"") + uri);
        ASSERT_NE(at, std::string::npos) << uri;
        text.erase(at, text.find("</Material>", at) + 11 - at);
    }
    std::ofstream(profile, std::ios::binary) << text;
    a->synchronise();
    EXPECT_EQ(cardListing(*a), (std::vector<std::string>{"/Klob/Clip/A0002.MP4 0"}));
    EXPECT_FALSE(a->containsFileWithPath(part));
}

TEST_F(CardSource, ACardWithoutItsProfileIsDamaged)
{
    fs::remove(card("B") + "/Klob/MEDIAPRO.XML");
    MXFKlobFileSource source("B", card("B"));
    EXPECT_EQ(failureOf([&] { source.cardMediaPro(); }),
              "<not localized - The memory card appears to be damaged as no MEDIAPRO.XML file can be found>");
    // A uri that leaves "Klob" names no file.
    MXFKlobFileSource const a("A", card("A"));
    EXPECT_EQ(a.pathForMediaProUri("./Clip/A0001.MP4"), card("A") + "/Klob/Clip/A0001.MP4");
    EXPECT_EQ(a.pathForMediaProUri("../../A/Klob/Clip/A0001.MP4"), std::nullopt);
    EXPECT_EQ(a.pathForMediaProUri("./Clip/../../MEDIAPRO.XML"), std::nullopt);
}

// --- movies ----------------------------------------------------------------------------

namespace {

int cardTracksOfType(QuickTime::Movie movie, QuickTime::OSType type)
{
    int count = 0;
    for (long index = 1; index <= QuickTime::GetMovieTrackCount(movie); ++index) {
        QuickTime::OSType kind = 0;
        QuickTime::GetMediaHandlerDescription(QuickTime::GetTrackMedia(QuickTime::GetMovieIndTrack(movie, index)), &kind,
                                              nullptr, nullptr);
        count += kind == type ? 1 : 0;
    }
    return count;
}

// The file of the first picture track's first data reference.
std::optional<std::string> cardPictureFile(QuickTime::QTMovie const& movie)
{
    QuickTime::Track const track =
        QuickTime::GetMovieIndTrackType(movie.quickTimeMovie(), 1, QuickTime::VideoMediaType, QuickTime::movieTrackMediaType);
    QuickTime::Handle handle = nullptr;
    QuickTime::OSType type = 0;
    if (track == nullptr ||
        QuickTime::GetMediaDataRef(QuickTime::GetTrackMedia(track), 1, &handle, &type, nullptr) != QuickTime::noErr)
        return std::nullopt;
    std::shared_ptr<QuickTime::QTDataReference> const reference =
        QuickTime::QTDataReference::dataReferenceWithDataRef(handle, QuickTime::StringFromOSType(type));
    QuickTime::DisposeHandle(handle);
    return reference->referenceFile();
}

// Frames of the movie at the fixture's 59.94 (100 a frame in its movies).
double cardMovieFrames(QuickTime::QTMovie const& movie)
{
    QuickTime::QTTime const duration = movie.duration();
    return duration.timeScale == 0 ? 0 : double(duration.timeValue) * 60000.0 / 1001.0 / double(duration.timeScale);
}

} // namespace

TEST_F(CardSource, ACardClipPlaysFromItsOwnFile)
{
    std::shared_ptr<MXFKlobFileSource> const a = add("A");
    std::shared_ptr<LumoMediaObject> clip;
    for (std::shared_ptr<LumoMediaObject> const& each : a->files())
        if (each->type() == 0)
            clip = each;
    auto const own = std::dynamic_pointer_cast<LumoKlobClipMedia>(clip);
    ASSERT_NE(own, nullptr);
    std::shared_ptr<QuickTime::QTMovie> const movie = own->proxyMovie();
    ASSERT_NE(movie, nullptr);
    EXPECT_FALSE(own->proxyIsPlaceholder(movie.get()));
    EXPECT_EQ(cardPictureFile(*movie), card("A") + "/Klob/Clip/A0002.MP4");
    EXPECT_EQ(LumoMovieUtilities::frameCount(*movie), 25);
    EXPECT_EQ(cardTracksOfType(movie->quickTimeMovie(), QuickTime::kQTQuartzComposerMediaType), 1) << "Loading behind";
    EXPECT_EQ(own->proxyMovie(), movie) << "kept";
    Foundation::Array const portions = own->loadedProxyMoviePortions();
    ASSERT_EQ(portions.size(), 1u);
    EXPECT_EQ(Foundation::valueForKey(portions[0].as<Foundation::Dictionary>(), "length"), Foundation::Value(25));

    // The card going offline shows the placeholder; back, the movie is new.
    a->sourceGoingOffline();
    EXPECT_TRUE(own->proxyIsPlaceholder(own->proxyMovie().get()));
    a->sourceWentOffline();
    a->sourceCameOnline();
    std::shared_ptr<QuickTime::QTMovie> const again = own->proxyMovie();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, movie);
    EXPECT_FALSE(own->proxyIsPlaceholder(again.get()));

    // The card at another mount point: the references follow the file by
    // its name; a clip of another name leaves them.
    fs::copy(card("A"), folder.path() + "/elsewhere", fs::copy_options::recursive);
    std::shared_ptr<LumoKlobClipMedia> const other = LumoKlobClipMedia::clipWithPath(folder.path() + "/elsewhere/Klob/Clip/A0001.MP4");
    LumoDataReferenceHelper::resetMovieDataReferences(*again, {other});
    EXPECT_EQ(cardPictureFile(*again), card("A") + "/Klob/Clip/A0002.MP4");
    std::shared_ptr<LumoKlobClipMedia> const moved = LumoKlobClipMedia::clipWithPath(folder.path() + "/elsewhere/Klob/Clip/A0002.MP4");
    LumoDataReferenceHelper::resetMovieDataReferences(*again, {other, moved});
    EXPECT_EQ(cardPictureFile(*again), folder.path() + "/elsewhere/Klob/Clip/A0002.MP4");
}

TEST_F(CardSource, ATakesMovieJoinsItsPartsWithStandInsForAbsentCards)
{
    struct Case {
        char const* name;
        std::vector<char const*> cards;
        long pictures;
    };
    Case const cases[] = {
        {"all three", {"A", "B", "C"}, 90},
        {"B absent", {"A", "C"}, 70},
        {"A alone", {"A"}, 30},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // New sources for the cards of the case.
        LumoLibrary::sharedLibrary().setSources({});
        list.sources.clear();
        std::vector<std::shared_ptr<MXFKlobFileSource>> added;
        for (char const* name : c.cards)
            added.push_back(add(name));
        std::shared_ptr<LumoKlobTakeMedia> const take = takeOf(*added.front());
        ASSERT_NE(take, nullptr);
        std::shared_ptr<QuickTime::QTMovie> const movie = take->proxyMovie();
        ASSERT_NE(movie, nullptr);
        // The whole take's time; the pictures of the parts there are.
        EXPECT_NEAR(cardMovieFrames(*movie), 90, 0.01);
        EXPECT_EQ(LumoMovieUtilities::frameCount(*movie), c.pictures);
        EXPECT_EQ(take->proxyMovie(), movie) << "kept";
    }
    // A card of a part going on- or offline makes the spanned take's movie
    // again; another card's does not.
    LumoLibrary::sharedLibrary().setSources({});
    list.sources.clear();
    std::shared_ptr<MXFKlobFileSource> const a = add("A");
    std::shared_ptr<MXFKlobFileSource> const c = add("C");
    std::shared_ptr<LumoKlobTakeMedia> const take = takeOf(*a);
    std::shared_ptr<QuickTime::QTMovie> const before = take->proxyMovie();
    MXFKlobFileSource stranger("B", card("B"));
    stranger.postOnlineStateChangedNotification();
    EXPECT_EQ(take->proxyMovie(), before);
    c->postOnlineStateChangedNotification();
    EXPECT_NE(take->proxyMovie(), before);
}

TEST(CardTakeMovie, PlaceholdersNeedALengthAndAKnownRate)
{
    struct Case {
        char const* name;
        LumoOmbraClipListTimecode begin;
        std::optional<LumoOmbraClipListTimecode> end;
        bool made;
    };
    LumoOmbraClipListTimecode const zero(0, 0, 0, 0, 60000, 1001, false);
    Case const cases[] = {
        {"20 frames at 59.94", zero, LumoOmbraClipListTimecode(0, 0, 0, 19, 60000, 1001, false), true},
        {"no end", zero, std::nullopt, false},
        {"at 24/1", LumoOmbraClipListTimecode(0, 0, 0, 0, 24, 1, false), LumoOmbraClipListTimecode(0, 0, 0, 19, 24, 1, false),
         false},
        {"no rate", LumoOmbraClipListTimecode(0, 0, 0, 0, 0, 0, false), LumoOmbraClipListTimecode(0, 0, 0, 19, 0, 0, false),
         false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        LumoOmbraClipListReference reference;
        reference.umid = "absent";
        reference.clipBegin = c.begin;
        reference.clipEnd = c.end;
        std::shared_ptr<LumoPlaceholderMovie> const placeholder =
            LumoCompoundMovieMaker::placeholderMovieForReference(reference, 1920 << 16, 1080 << 16);
        ASSERT_EQ(placeholder != nullptr, c.made);
        if (!placeholder)
            continue;
        EXPECT_NEAR(cardMovieFrames(*placeholder->movie()), 20, 0.01);
        QuickTime::Fixed width = 0;
        QuickTime::Fixed height = 0;
        QuickTime::GetTrackDimensions(placeholder->backgroundTrack(), &width, &height);
        EXPECT_EQ(width, 1920 << 16);
        EXPECT_EQ(height, 1080 << 16);
    }
}

TEST_F(CardSource, TheCardsNameIsItsSourceTitle)
{
    std::string const profile = card("A") + "/Klob/MEDIAPRO.XML";
    std::string text = readCardText(profile);
    std::size_t const attached = text.find("<Attached ");
    ASSERT_NE(attached, std::string::npos);
    text.insert(attached + 10, "mediaName=\"Harbour card\" ");
    std::ofstream(profile, std::ios::binary) << text;
    EXPECT_EQ(LumoKlobSourceInfoWorkItem::readMediaPro(profile),
              (Foundation::Dictionary{{"SourceInternationalTitle", Foundation::Value("Harbour card")}}));
    EXPECT_NE(failureOf([&] { LumoKlobSourceInfoWorkItem::readMediaPro(card("A") + "/Klob/GONE.XML"); }),
              "(no failure)");
    // Synchronising asks for it: read on the worker, merged on the main thread.
    std::shared_ptr<MXFKlobFileSource> const a = add("A");
    auto const title = [&] { return a->displayMetadata().valueForKey("SourceInternationalTitle"); };
    Foundation::RunLoop::main().runUntil(std::chrono::steady_clock::now() + std::chrono::seconds(20),
                                         [&] { return title().has_value(); });
    EXPECT_EQ(title(), Foundation::Value("Harbour card"));
}

TEST_F(CardSource, SelectingATakePostsItsMovieFromTheMainThread)
{
    std::shared_ptr<MXFKlobFileSource> const a = add("A");
    std::shared_ptr<MXFKlobFileSource> const c = add("C");
    std::shared_ptr<LumoKlobTakeMedia> const take = takeOf(*a);
    ASSERT_NE(take, nullptr);
    std::optional<LumoFullResolutionProxyImport> posted;
    bool onMain = false;
    Foundation::NotificationCenter::Observation const observation = Foundation::NotificationCenter::defaultCenter().addObserver(
        "kLumoFullResolutionProxyImportStarted", take.get(), [&](Foundation::Notification const& notification) {
            onMain = Foundation::RunLoop::isMainThread();
            posted = std::any_cast<LumoFullResolutionProxyImport>(notification.payload);
        });
    a->populateCacheForClip(*take);
    Foundation::RunLoop::main().runUntil(std::chrono::steady_clock::now() + std::chrono::seconds(20),
                                         [&] { return posted.has_value(); });
    ASSERT_TRUE(posted.has_value());
    EXPECT_TRUE(onMain);
    EXPECT_EQ(posted->clip, take);
    ASSERT_NE(posted->movie, nullptr);
    EXPECT_NEAR(cardMovieFrames(*posted->movie), 90, 0.01);
    EXPECT_EQ(LumoMovieUtilities::frameCount(*posted->movie), 70);
}

TEST_F(CardSource, ATakesSubclipsAreItsPartsAndItsContinuation)
{
    // The take announces a continuation on a card not made yet.
    std::string const file = card("A") + "/Klob/Take/T0001.SMI";
    std::string text = readCardText(file);
    std::size_t const end = text.find("</par>");
    ASSERT_NE(end, std::string::npos);
    text.insert(end, "<ref src=\"urn:smpte:umid:060A2B340101010501010D2313000000000000000000000000000000000000AA\" "
                     "begin=\"smpte-60=00:00:01:30\" clipBegin=\"smpte-60=00:00:00:00\"/>\n");
    std::ofstream(file, std::ios::binary) << text;
    std::shared_ptr<MXFKlobFileSource> const a = add("A");
    std::shared_ptr<MXFKlobFileSource> const c = add("C");
    std::shared_ptr<LumoKlobTakeMedia> const take = takeOf(*a);
    ASSERT_NE(take, nullptr);
    take->mergeMetadataPackage(take->fetchClipMetadata());
    struct Expected {
        std::string name;
        bool placeholder;
        std::uint64_t in;
    };
    Expected const expected[] = {
        {"<not localized - Part 1> <not localized - (A0001.MP4 on A)>", false, 0},
        {"<not localized - Part 2>", false, 30},
        {"<not localized - Part 3> <not localized - (C0001.MP4 on C)>", false, 50},
        {"<not localized - Incomplete>", true, 89},
    };
    LumoClipProperties::Points const& points = take->properties()->inOutPoints();
    ASSERT_EQ(points.size(), std::size(expected) + 1) << "and the whole take";
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        LumoSubclip const& point = *points[i];
        EXPECT_EQ(take->displayNameForSubclip(point), expected[i].name);
        EXPECT_EQ(point.placeholderAsBool(), expected[i].placeholder);
        EXPECT_FALSE(point.enabledAsBool());
        EXPECT_FALSE(point.editableAsBool());
        EXPECT_EQ(point.frameInAsLongLong(), expected[i].in);
    }
    // Its parts run at their own rates: the take shows none.
    EXPECT_FALSE(take->displayMetadata().valueForKey("MXFClipDisplayEditRatePackage").has_value());
    // A's take goes on elsewhere: its whole-take entry stays off.
    EXPECT_TRUE(points.back()->wholeClipAsBool());
    EXPECT_FALSE(points.back()->enabledAsBool());

    // Marks of a part appear at its place in the take.
    std::shared_ptr<LumoMediaObject> c0001;
    for (std::shared_ptr<LumoMediaObject> const& each : c->MXFFileSource::files())
        if (each->type() == 0)
            c0001 = each;
    ASSERT_NE(c0001, nullptr);
    // The take finds its part on the other card.
    EXPECT_EQ(take->clipForUMID(c0001->umidString().value_or("")).get(), static_cast<LumoMediaObjectProtocol*>(c0001.get()));
    auto marks = std::make_shared<PaldEssenceMarks>();
    marks->push_back(PaldEssenceMark::essenceMarkWithLabel("_ShotMark1", 10, 3));
    marks->push_back(PaldEssenceMark::essenceMarkWithLabel("_ShotMark2", 20, 3));
    c0001->displayCache().setRawEssenceMarks(marks);
    take->displayCache().invalidateEssenceMarks();
    LumoClipDisplayCache::RawMarks const shown = take->rawEssenceMarks();
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->size(), 2u);
    EXPECT_EQ((*shown)[0]->frameCount(), 60u);
    EXPECT_EQ((*shown)[1]->frameCount(), 70u);
    EXPECT_EQ((*shown)[1]->label(), "_ShotMark2");
}

// A card taken out while another card's take names its part: the take's
// subclips keep the part, named without its card, and the take's changes
// are still saved with the part's UMID.
TEST_F(CardSource, ATakeOutlivesTheCardOfItsPart)
{
    std::shared_ptr<MXFKlobFileSource> const a = add("A");
    std::shared_ptr<MXFKlobFileSource> c = add("C");
    std::shared_ptr<LumoKlobTakeMedia> const take = takeOf(*a);
    ASSERT_NE(take, nullptr);
    take->mergeMetadataPackage(take->fetchClipMetadata());
    LumoClipProperties::Points const points = take->properties()->inOutPoints();
    ASSERT_EQ(points.size(), 4u) << "three parts and the whole take";
    std::vector<std::string> names;
    for (std::shared_ptr<LumoSubclip> const& point : points)
        names.push_back(take->displayNameForSubclip(*point));
    EXPECT_EQ(names[2], "<not localized - Part 3> <not localized - (C0001.MP4 on C)>");
    std::optional<Foundation::Value> const partUmid = points[2]->clipUmid();
    ASSERT_TRUE(partUmid.has_value());

    // Taken out as the application takes a card out: its tasks end first.
    std::weak_ptr<MXFKlobFileSource> const gone = c;
    c->cancelWorkItems();
    Foundation::RunLoop::main().runUntil(std::chrono::steady_clock::now() + std::chrono::seconds(20),
                                         [&] { return c->countWorkItems() == 0; });
    c->sourceWillBeRemoved();
    c->sourceWasRemoved();
    LumoLibrary::sharedLibrary().editSources([&](LumoLibrary::Sources& all) { std::erase(all, c); });
    std::erase(list.sources, c);
    c.reset();
    ASSERT_TRUE(gone.expired()) << "the card's source is freed with its clips";

    EXPECT_EQ(take->displayNameForSubclip(*points[0]), names[0]);
    EXPECT_EQ(take->displayNameForSubclip(*points[2]), "<not localized - Part 3>");
    take->properties()->saveChangesToDatabase(true);
    Foundation::Value const saved =
        Foundation::valueForKey(points[2]->propertyListForm(), LumoSubclipKeys::kMarkUMIDKey);
    ASSERT_TRUE(saved.is<std::string>());
    EXPECT_TRUE(std::ranges::equal(saved.as<std::string>(), partUmid->as<std::string>(),
                                   [](char x, char y) { return std::tolower(x) == std::tolower(y); }));
}

TEST_F(CardSource, AMountedCardIsACardSourceAtItsMountPoint)
{
    std::string const mount = folder.path() + "/media/CARD_A";
    fs::create_directories(fs::path(mount).parent_path());
    fs::rename(card("A"), mount);
    Devices::Testing::FakeMounts mounts;
    mounts.show({mount, "vfat", "/dev/sdz1", true, false, "", ""});
    std::string const url = "file://" + mount;
    EXPECT_EQ(LumoKlobSourceFabricator().scoreForURL(url), 100);
    EXPECT_EQ(LumoKlobSourceFabricator().scoreForURL("file://" + card("B")), 0) << "a card copy on a disk";
    LumoSourceFactory::Sources const sources = LumoSourceFactory::sharedFactory().sourcesForURL(url + "/Klob");
    ASSERT_EQ(sources.size(), 1u);
    auto const source = std::dynamic_pointer_cast<MXFKlobCardSource>(sources.front());
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->pathNoValidate(), mount);
    EXPECT_TRUE(source->isOnline());
    EXPECT_TRUE(source->isAvailable());
    EXPECT_TRUE(source->isEjectable());
    EXPECT_EQ(source->discType(), 4);
    EXPECT_EQ(source->sourceDisplayOrder(), 2);
    EXPECT_EQ(source->displayType(), "<not localized - Tessel Memory Card>");
    // The card icon, 32 high; faded to three quarters while the card is out.
    QImage const icon = source->image();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.height(), 32);
    EXPECT_EQ(qAlpha(icon.convertToFormat(QImage::Format_ARGB32).pixel(16, 16)), 255);
    // Its identity is the card's own media id.
    std::string const profile = readCardText(mount + "/Klob/MEDIAPRO.XML");
    std::size_t const id = profile.find("mediaId=\"");
    ASSERT_NE(id, std::string::npos);
    EXPECT_EQ(source->sourceUniqueIdentifier(), profile.substr(id + 9, 32));
    // A card copy elsewhere is a card folder.
    auto const copy = LumoSourceFactory::sharedFactory().sourcesForURL("file://" + card("B"));
    ASSERT_EQ(copy.size(), 1u);
    EXPECT_NE(dynamic_cast<MXFKlobFileSource*>(copy.front().get()), nullptr);
    EXPECT_EQ(dynamic_cast<MXFKlobCardSource*>(copy.front().get()), nullptr);

    // The open panel hides the card's "Klob" and shows its root.
    struct Shown {
        std::string path;
        bool shown;
    };
    for (Shown const& c : {Shown{mount, true}, Shown{mount + "/Klob", false}, Shown{mount + "/Klob/Clip", true}})
        EXPECT_EQ(LumoSourceFactory::sharedFactory().showFilenameInOpenPanel(c.path), c.shown) << c.path;

    // A clip's movie, before the card goes.
    source->synchronise();
    std::shared_ptr<LumoKlobClipMedia> own;
    for (std::shared_ptr<LumoMediaObject> const& each : source->files())
        if (each->type() == 0)
            own = std::dynamic_pointer_cast<LumoKlobClipMedia>(each);
    ASSERT_NE(own, nullptr);
    own->mergeMetadataPackage(own->fetchClipMetadata());
    std::shared_ptr<QuickTime::QTMovie> const movie = own->proxyMovie();
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(cardPictureFile(*movie), mount + "/Klob/Clip/A0002.MP4");

    // Offline, the card forgets its profile; back at another mount point it
    // is found by its device, and its clips' movies follow their files.
    source->setIsOnline(false);
    EXPECT_FALSE(source->isAvailable());
    EXPECT_EQ(source->sourceDisplayOrder(), 0);
    EXPECT_NEAR(qAlpha(source->image().convertToFormat(QImage::Format_ARGB32).pixel(16, 16)), 191, 2);
    std::string const moved = folder.path() + "/media/CARD_A1";
    fs::copy(mount, moved, fs::copy_options::recursive);
    mounts.move(mount, moved);
    EXPECT_EQ(source->recoverPath(), moved);
    source->setPath(moved);
    EXPECT_EQ(cardPictureFile(*movie), moved + "/Klob/Clip/A0002.MP4");
}

TEST_F(CardSource, TheEditingApplicationIsToldTheTakesLengthWithItsFirstPartsPicture)
{
    std::shared_ptr<MXFKlobFileSource> const a = add("A");
    add("B");
    add("C");
    std::shared_ptr<LumoKlobTakeMedia> const take = takeOf(*a);
    ASSERT_NE(take, nullptr);
    std::optional<Foundation::Dictionary> const md =
        LumoFinalCutProIntegrationCategory::metadataForFinalCutProIntegration(*take);
    ASSERT_TRUE(md.has_value());
    std::vector<std::shared_ptr<LumoMediaObject>> const parts = take->clipReferencesAsClips().value_or(
        std::vector<std::shared_ptr<LumoMediaObject>>());
    ASSERT_FALSE(parts.empty());
    Foundation::Dictionary const first = parts.front()->metadata().value_or(Foundation::Dictionary{});
    Foundation::Dictionary const own = take->metadata().value_or(Foundation::Dictionary{});
    EXPECT_EQ(Foundation::valueForKey(*md, "Duration").integerValue(), 90);
    EXPECT_EQ(Foundation::valueForKey(*md, "MaterialPackageUID"), Foundation::valueForKey(own, "MaterialPackageUID"));
    EXPECT_NE(Foundation::valueForKey(*md, "MaterialPackageUID"), Foundation::valueForKey(first, "MaterialPackageUID"));
    EXPECT_EQ(Foundation::valueForKey(*md, "PictureDescriptor"), Foundation::valueForKey(first, "PictureDescriptor"));
    EXPECT_EQ(Foundation::valueForKey(*md, "BitRate"), Foundation::valueForKey(first, "BitRate"));
    EXPECT_EQ(Foundation::valueForKey(*md, "StartTimecode"), Foundation::valueForKey(own, "StartTimecode"));
    // A plain clip's is its metadata.
    EXPECT_EQ(LumoFinalCutProIntegrationCategory::metadataForFinalCutProIntegration(*parts.front()), first);
}

TEST_F(CardSource, ChangesAreSavedOnlyWhenTheDefaultAllowsIt)
{
    std::shared_ptr<MXFKlobFileSource> const a = add("A");
    sqliteShell(location, "insert into CLIPMETADATA (UMIDID, CHANGED) select UMIDID, 1 from MEDIAINFO where DISCID = " +
                              std::to_string(a->persistentSourceID()) + ";");
    ASSERT_GT(a->countChangedClips(), 0);
    Foundation::UserDefaults& defaults = LumoDefaults::sharedDefaults().userDefaults();
    Foundation::Value const before = defaults.objectForKey("EnableSaveChangesKlob");
    for (bool const enabled : {false, true}) {
        defaults.setObject(Foundation::Value(enabled), "EnableSaveChangesKlob");
        EXPECT_EQ(a->canSaveChanges(), enabled) << enabled;
    }
    defaults.removeObject("EnableSaveChangesKlob");
    EXPECT_EQ(defaults.objectForKey("EnableSaveChangesKlob"), before);
}

// What a take does for its parts: a refresh reads each available part's
// metadata again, a removal of its card takes the parts on that card with
// it (not those on the others), a change of its in/out points is a change
// of what can be imported, and before its movie is built a cached-only
// request answers the placeholder.
TEST_F(CardSource, ATakeRefreshesAndReleasesItsPartsAndToldItsImportStateChanges)
{
    std::shared_ptr<MXFKlobFileSource> const a = add("A");
    std::shared_ptr<MXFKlobFileSource> const c = add("C");
    std::shared_ptr<LumoKlobTakeMedia> const take = takeOf(*a);
    ASSERT_NE(take, nullptr);
    take->mergeMetadataPackage(take->fetchClipMetadata());
    std::vector<std::shared_ptr<LumoMediaObject>> const parts =
        take->clipReferencesAsClips().value_or(std::vector<std::shared_ptr<LumoMediaObject>>());
    ASSERT_EQ(parts.size(), 2u);
    ASSERT_EQ(parts[0]->source(), a.get());
    ASSERT_EQ(parts[1]->source(), c.get());

    // Cached only, with no movie built: the placeholder; then the take's own.
    std::string const umid = take->umidString().value_or("");
    EXPECT_EQ(take->movieForUMID(umid, true), take->placeholderMovie());
    std::shared_ptr<QuickTime::QTMovie> const built = take->movieForUMID(umid, false);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(take->movieForUMID(umid, true), built);

    // The in/out points changing tell observers of what can be imported.
    int told = 0;
    std::uint64_t const token = take->addObserver("isAvailableForImport", [&](Foundation::Observable::Change const& change) {
        if (!change.prior)
            ++told;
    });
    std::shared_ptr<LumoClipProperties> const props = take->properties();
    ASSERT_NE(props, nullptr);
    EXPECT_TRUE(props->addInOutPoint(LumoSubclip::subclipWithDictionary(
        LumoProperties{{LumoSubclipKeys::kMarkFrameInKey, Foundation::Value(std::int64_t(0))},
                       {LumoSubclipKeys::kMarkFrameOutKey, Foundation::Value(std::int64_t(10))}})));
    EXPECT_EQ(told, 1);
    take->removeObserver(token);

    // A refresh empties each part's metadata and reads it again: new
    // documents, the same values.
    std::shared_ptr<PaldMXFNRTMetadata> const before = parts[1]->nrtMetadata();
    ASSERT_NE(before, nullptr);
    take->prepareForMetadataRefresh(true);
    ASSERT_NE(parts[1]->nrtMetadata(), nullptr);
    EXPECT_NE(parts[1]->nrtMetadata(), before);
    EXPECT_EQ(parts[1]->nrtMetadata()->ltcChangeTable(), before->ltcChangeTable());
    EXPECT_TRUE(parts[0]->metadata());

    // Card A removed: its part goes with the take, C's part stays on C.
    take->sourceWasRemoved();
    EXPECT_EQ(take->source(), nullptr);
    EXPECT_EQ(parts[0]->source(), nullptr);
    EXPECT_EQ(parts[1]->source(), c.get());
}

// A take spread over cards shows what its parts share (the take's own
// document says neither its codec nor its edit rate), whether one card or
// all of them are in.
TEST_F(CardSource, ASpannedTakeShowsWhatItsPartsShare)
{
    std::shared_ptr<MXFKlobFileSource> const a = add("A");
    for (bool allCards : {false, true}) {
        SCOPED_TRACE(allCards ? "all cards" : "card A alone");
        std::vector<std::shared_ptr<MXFKlobFileSource>> others;
        if (allCards)
            others = {add("B"), add("C")};
        std::shared_ptr<LumoKlobTakeMedia> const take = takeOf(*a);
        ASSERT_NE(take, nullptr);
        ASSERT_TRUE(take->isSpanned());
        std::vector<std::shared_ptr<LumoMediaObject>> const parts =
            take->clipReferencesAsClips().value_or(std::vector<std::shared_ptr<LumoMediaObject>>());
        ASSERT_EQ(parts.size(), allCards ? 3u : 1u);
        for (char const* key : {"clipVideoCodec", "clipVideoEditRate", "clipAudioChannelCount", "clipAudioQuantizationBits"}) {
            std::optional<Foundation::Value> const own = parts.front()->displayMetadata().valueForKey(key);
            ASSERT_TRUE(own) << key;
            EXPECT_EQ(take->displayMetadata().valueForKey(key), own) << key;
        }
        // The sound as the clip's document gives it: one stereo track of
        // 16-bit samples.
        EXPECT_EQ(parts.front()->displayMetadata().valueForKey("clipAudioChannelCount"), Foundation::Value("2"));
        EXPECT_EQ(parts.front()->displayMetadata().valueForKey("clipAudioQuantizationBits"), Foundation::Value("16"));
    }
}
