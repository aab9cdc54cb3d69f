// A folder-backed source and clip for the clip model's tests: the source
// records what its clips and its display metadata tell it (renames asked,
// changed key paths) and can refuse renames and saves; the clip answers the
// kind, extension and clip-list values a real clip class would.
#pragma once

#include "ConverterApplication/core/store/cache/LumoPersistentCache.h"
#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/media/sources/LumoSingleFileSource.h"

#include "ConverterApplication/core/media/clips/MXFFileMetadata.h"
#include "Foundation/Data.h"

#include <QImage>

#include <fstream>
#include <ostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Values as the tests' failures show them.
namespace Foundation {
inline void PrintTo(Value const& value, std::ostream* out)
{
    if (value.isNull())
        *out << "null";
    else if (value.is<bool>())
        *out << (value.as<bool>() ? "YES" : "NO");
    else if (value.is<std::int64_t>())
        *out << value.as<std::int64_t>();
    else if (value.is<double>())
        *out << value.as<double>() << " (real)";
    else if (value.is<std::string>())
        *out << '"' << value.as<std::string>() << '"';
    else if (value.is<Dictionary>()) {
        *out << "{";
        for (auto const& [key, inner] : value.as<Dictionary>()) {
            *out << key << ": ";
            PrintTo(inner, out);
            *out << "; ";
        }
        *out << "}";
    } else
        *out << "(other value)";
}
} // namespace Foundation

class FakeFileSource : public LumoSingleFileSource {
public:
    using LumoSingleFileSource::LumoSingleFileSource;
    ~FakeFileSource() override { stopWorkerAndWait(); }

    std::vector<std::string> renamesAsked;
    std::vector<std::string> changedKeyPaths;
    std::vector<std::string> sourceKeyPaths;
    int propertiesChanges = 0;
    bool renames = true;
    bool saves = true;
    bool fullScreen = false;

    void clipMetadataWasChanged(LumoMediaObject&, std::string const& keyPath) override
    {
        changedKeyPaths.push_back(keyPath);
    }
    void clipPropertiesWereChanged(LumoMediaObject&) override { ++propertiesChanges; }
    bool canRenameClip(LumoMediaObject const& clip) const override
    {
        return renames && LumoSingleFileSource::canRenameClip(clip);
    }
    std::optional<std::string> renameClip(LumoMediaObject& clip, std::string const& name) override
    {
        renamesAsked.push_back(name);
        return LumoSingleFileSource::renameClip(clip, name);
    }
    std::optional<std::string> renameSource(std::string const& name) override
    {
        renamesAsked.push_back(name);
        return LumoSingleFileSource::renameSource(name);
    }
    bool canSaveChanges() const override { return saves && LumoSingleFileSource::canSaveChanges(); }
    bool canSupportFullScreen() const override { return fullScreen; }
    void sourceMetadataWasChangedForKeyPath(std::string const& keyPath) override { sourceKeyPaths.push_back(keyPath); }
};

class FakeClip : public LumoMediaObject {
public:
    using LumoMediaObject::LumoMediaObject;

    // What a clip list would answer for its clips, by binding.
    std::map<std::string, Foundation::Value> clipsValues;
    bool supported = true;

    int type() const override { return 0; }
    std::string standardExtension() const override { return "MXF"; }
    std::optional<std::string> displayType() const override { return "MXF"; }
    bool isSupported() const override { return supported; }
    bool isSupportedWithoutOverride() const override { return supported; }
    std::optional<Foundation::Value> valueForClipsKeyPath(std::string const& keyPath) const override
    {
        auto const found = clipsValues.find(keyPath);
        return found != clipsValues.end() ? std::optional<Foundation::Value>(found->second) : std::nullopt;
    }
};

// A clip's M01.XML: 250 frames at 25i with a UMID, a title, a status, and a
// spot and a start mark.
inline std::string fakeClipDocument(std::string const& title = "Harbour")
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<NonRealTimeMeta xmlns="urn:schemas-glimmerDisc:nonRealTimeMeta:ver.1.30" lastUpdate="2008-03-14T09:30:00Z">
  <TargetMaterial umidRef="060A2B340101010501010D43130000001A2B3C4D5E6F708192A3B4C5D6E7F801" status="keep"/>
  <Duration value="250"/>
  <LtcChangeTable tcFps="25" halfStep="false">
    <LtcChange frameCount="0" value="00000010" status="increment"/>
    <LtcChange frameCount="249" value="24090010" status="end"/></LtcChangeTable>
  <KlvPacketTable>
    <KlvPacket key="060E2B34010101050301020A02000000" lengthValue="0453686F74" frameCount="40" status="spot"/>
    <KlvPacket key="060E2B34010101050301020A02000000" lengthValue="0454616B65" frameCount="60" status="start"/>
  </KlvPacketTable>
  <KeyFrame frameCount="12"/>
  <VideoFormat><VideoFrame videoCodec="Mivo50" formatFps="25i" captureFps="50i"/>
    <VideoLayout pixel="720" numOfVerticalLine="576" aspectRatio="4:3"/></VideoFormat>
  <AudioFormat numOfChannel="4"><AudioRecPort port="SDTI-CP" audioCodec="LPCM24" trackDst="CH1"/></AudioFormat>
  <Device manufacturer="Maker" modelName="CAM-1" serialNo="0042"/>
  <Title usAscii=")" + title + R"("/><Creator name="A. Operator"/><Description>Quay</Description>
</NonRealTimeMeta>
)";
}

inline constexpr char FakeClipUMID[] = "060a2b340101010501010d43130000001a2b3c4d5e6f708192a3b4c5d6e7f801";

// A folder with "C0001.MXF" and its document, a source over it and a clip
// of the file with the document's package merged (on the main thread).
struct FakeClipFolder {
    explicit FakeClipFolder(std::string folder, std::string const& document = fakeClipDocument())
        : root(std::move(folder)), source(std::make_shared<FakeFileSource>(root)),
          clip(std::make_shared<FakeClip>(root + "/C0001.MXF"))
    {
        std::ofstream(root + "/C0001.MXF") << "essence";
        std::ofstream(root + "/C0001M01.XML") << document;
        source->addClip(clip);
        clip->setRelativePath("/C0001.MXF");
        clip->refreshFileProperties();
    }
    // The package of the document on disc.
    LumoMetadataPackage package() const
    {
        std::ifstream in(xml());
        std::string const text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return MXFFileMetadata::fetchMetadataForXML(Foundation::Data(text.begin(), text.end())).value();
    }
    void merge() { clip->mergeMetadataPackage(package()); }
    // Made known to the catalogue, merged, and saved once when asked.
    void catalogue(bool save)
    {
        addToCatalogue();
        merge();
        if (save)
            clip->savePropertiesToDatabase();
    }
    // The clip's rows as its source makes them: a disc, a media record.
    void addToCatalogue()
    {
        LumoDatabase& db = LumoDatabase::sharedDatabase();
        std::int64_t const disc = db.uniqueIDForDiscID(root, 2);
        source->setPersistentSourceID(disc);
        clip->setPersistentMediaID(db.createMediaInfoWithPath("/C0001.MXF", FakeClipUMID, "", disc, 0));
        clip->setUmidID(db.umidIDForUMID(FakeClipUMID));
    }
    std::string xml() const { return root + "/C0001M01.XML"; }
    // A thumbnail of the clip in the shared cache.
    static void storeThumbnail(LumoPersistentCache& cache)
    {
        QImage thumbnail(16, 16, QImage::Format_RGB32);
        thumbnail.fill(Qt::red);
        cache.storeThumbnail(thumbnail, FakeClipUMID);
    }

    std::string root;
    std::shared_ptr<FakeFileSource> source;
    std::shared_ptr<FakeClip> clip;
};
