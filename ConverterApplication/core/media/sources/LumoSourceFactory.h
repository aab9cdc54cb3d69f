// Decides which kind of source a location is and makes it: each fabricator
// scores a file URL, the best builds the sources (the earlier of equal
// scores wins); a stored medium code gives an empty source of its class for
// restoring an offline source from the catalogue.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

class MXFFileSource;

class LumoSourceFabricator {
public:
    using Sources = std::vector<std::shared_ptr<MXFFileSource>>;

    virtual ~LumoSourceFabricator() = default;
    // 0: not handled.
    virtual int scoreForURL(std::string const& url) = 0;
    virtual Sources sourcesForURL(std::string const& url) = 0;
    // An unlocated source of the medium code; null for another code.
    virtual std::shared_ptr<MXFFileSource> sourceForType(int type) = 0;
};

// A folder: 50 for a file URL naming an existing folder.
class LumoFileSourceFabricator : public LumoSourceFabricator {
public:
    int scoreForURL(std::string const& url) override;
    Sources sourcesForURL(std::string const& url) override;
    // Folder sources are restored from their stored path, not from a code.
    std::shared_ptr<MXFFileSource> sourceForType(int) override { return nullptr; }
};

// A mounted card: 100 for a file URL on a card volume.
class LumoKlobSourceFabricator : public LumoSourceFabricator {
public:
    int scoreForURL(std::string const& url) override;
    // The card at the volume's mount point, online.
    Sources sourcesForURL(std::string const& url) override;
    // 4: an empty card source.
    std::shared_ptr<MXFFileSource> sourceForType(int type) override;
    // The last component is "Klob" in any case.
    static bool isKlobFolderName(std::string const& path);
};

// A disc read through the disc library in a drive's UDF mode: 100 for a
// file URL on such a volume.
class LumoZentSourceFabricator : public LumoSourceFabricator {
public:
    int scoreForURL(std::string const& url) override;
    Sources sourcesForURL(std::string const& url) override;
    std::shared_ptr<MXFFileSource> sourceForType(int type) override;
};

// A disc of the disc file system (a drive's file-access mode): 100 for a
// file URL on such a volume; the source is at the volume's mount point.
class LumoOmbraSourceFabricator : public LumoSourceFabricator {
public:
    int scoreForURL(std::string const& url) override;
    Sources sourcesForURL(std::string const& url) override;
    std::shared_ptr<MXFFileSource> sourceForType(int type) override;
};

class LumoSourceFactory {
public:
    using Sources = LumoSourceFabricator::Sources;

    // Made, with its fabricators registered, on the first call.
    static LumoSourceFactory& sharedFactory();
    LumoSourceFactory();
    // Tests register their own; appended after the standard ones.
    void registerFabricator(std::unique_ptr<LumoSourceFabricator> fabricator);

    // Empty when no fabricator scores above 0.
    Sources sourcesForURL(std::string const& url);
    std::shared_ptr<MXFFileSource> sourceForType(int type);
    // Whether the open panel shows the path.
    bool showFilenameInOpenPanel(std::string const& path);
    // The same drive seen the other way: a file-access disc source
    // (exactly that class) becomes a drive source at `path`, or the other
    // way round, keeping its persistent id; null for any other pair or
    // when the path gives no source.
    std::shared_ptr<MXFFileSource> morphSource(MXFFileSource const& source, std::type_info const& target,
                                               std::string const& path);
    // A disc of the disc file system, a disc through the disc library or a
    // memory card.
    static bool volumeContainsProMedia(std::string const& path);

    // The cards' roots among the folder's own folders (a card reader's
    // A/, B/, C/), sorted; none for a folder that holds no card.
    static std::vector<std::string> cardRootsInFolder(std::string const& folder);
    // The folder whose source holds a chosen clip file: the disc, card or
    // drive layout it lies in, else its own folder.
    static std::string sourceFolderForFile(std::string const& file);

    // The path a "file://" URL names (percent-decoded); nothing for another
    // URL.
    static std::optional<std::string> pathOfFileURL(std::string const& url);

private:
    std::vector<std::unique_ptr<LumoSourceFabricator>> fabricators_;
};
