// A folder holding an optical disc's layout, typically a disc copied to a
// hard disk: clip files and their metadata documents in "Clip", proxies in
// "Sub", clip lists in "Edit", other files in "General", and the volume
// documents (INDEX.XML, MEDIAPRO.XML, DISCMETA.XML) at the root. Its clips
// are the clip files and the clip lists (media type 1); proxies never
// become clips. Every path it builds from a layout name or a document's uri
// is found through LumoLayoutPaths, so names match ignoring case and no
// path leaves the root.
#pragma once

#include "ConverterApplication/core/media/sources/MXFFileSource.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

class LumoOmbraXMLDocument;
namespace Foundation {
class XMLDocument;
}

// A clip list for any path (and an offline one for none).
class MXFOmbraFileSourceClipListFactory : public LumoMediaObjectFactory {
public:
    std::shared_ptr<LumoMediaObject> createMediaObjectForPath(std::optional<std::string> const& path) override;
};

class MXFOmbraFileSource : public MXFFileSource, public std::enable_shared_from_this<MXFOmbraFileSource> {
public:
    MXFOmbraFileSource();
    MXFOmbraFileSource(std::optional<std::string> name, std::optional<std::string> path);
    ~MXFOmbraFileSource() override;

    // --- the layout's name rules (on names alone) ----------------------------------
    // Clip/C0001.MXF gives Clip/C0001M01.XML.
    static std::string xmlPathFromClipPathRule(std::string const& clipPath);
    // Edit/E0001E01.SMI gives Edit/E0001M01.XML; a base name of at most two
    // characters is kept whole (Edit/AB.SMI gives Edit/ABM01.XML).
    static std::string xmlPathFromClipListPathRule(std::string const& listPath);
    // Clip/C0001.MXF gives Sub/C0001S01.MXF (beside the clip's folder).
    static std::string proxyPathFromClipPathRule(std::string const& clipPath);

    // Yes when `path` is a layout root (it holds "Clip" and "Sub" folders)
    // or the "Clip" folder of one ("Sub" beside it): `root` is then that
    // root and `name` the display name of `path` itself. Otherwise no, and
    // both are left alone.
    static bool looksLikeOmbra(std::string const& path, std::string& name, std::string& root);

    // --- the source -----------------------------------------------------------------
    int layoutStyle() const override { return 1; }
    bool hasOnMediaMetadata() const override { return true; }
    bool canRenameClip(LumoMediaObject const&) const override { return false; }
    bool canDeleteClip(LumoMediaObject const&) override { return false; }
    bool fetchProxiesOnUserSelection() const override;
    // A new source-information item, at super-high priority.
    void scheduleSourceMetadataTask() override;

    // The root's documents and folders (found ignoring case); nothing
    // without a path.
    std::optional<std::string> pathToIndexXML() const { return layoutPath("INDEX.XML"); }
    std::optional<std::string> pathToMediaProXML() const { return layoutPath("MEDIAPRO.XML"); }
    std::optional<std::string> pathToDiscMetaXML() const { return layoutPath("DISCMETA.XML"); }
    std::optional<std::string> pathToClipDirectory() const { return layoutPath("Clip"); }
    std::optional<std::string> pathToSubDirectory() const { return layoutPath("Sub"); }
    std::optional<std::string> pathToEditDirectory() const { return layoutPath("Edit"); }
    std::optional<std::string> pathToGeneralDirectory() const { return layoutPath("General"); }
    std::optional<std::string> pathToAliasXML() const { return layoutPath("ALIAS.XML"); }

    // The rules, each name found ignoring case in its folder.
    std::optional<std::string> xmlPathFromClipPath(std::optional<std::string> const& clipPath) const override;
    std::optional<std::string> proxyPathFromClipPath(std::optional<std::string> const& clipPath) const override;
    // The media profile's document for the list when it names one that
    // exists inside the root; else the rule.
    std::optional<std::string> xmlPathFromClipListPath(std::optional<std::string> const& listPath) const override;

    // The entries of "Clip", then those of "Edit" (a missing "Edit" adds
    // none), each with one level of sub-folders; nothing when "Clip" cannot
    // be listed.
    std::optional<std::vector<std::string>> clipsPathContentsForUpdate() override;
    // An "smi" file directly in "Edit" is a clip list; anything else as the
    // folder source has it.
    LumoMediaObjectFactory* mediaObjectFactoryForPath(std::string const& path) override;
    LumoMediaObjectFactory* mediaObjectFactoryForMediaType(int type) override;

    // The parsed media profile, read again when its file changed; null when
    // it is missing or cannot be read or parsed (nothing is raised).
    virtual std::shared_ptr<Foundation::XMLDocument> mediaProXML() const;

protected:
    // A document path the media profile maps a clip or list to: used only
    // when it resolves, links and all, to a file inside the root.
    std::optional<std::string> mappedPathInsideRoot(std::string const& objectPath,
                                                    std::optional<std::string> const& mapped) const;
    // Held over every walk of a parsed media profile: the document is shared
    // by the workers and the main thread, and even reading it allocates from
    // the document's own heap (a walk beside another once came back with no
    // materials, and the synchronisation then removed every clip).
    std::recursive_mutex& mediaProWalkMutex() const { return mediaProWalkMutex_; }

private:
    std::optional<std::string> layoutPath(std::string const& relative) const;

    mutable std::mutex mediaProMutex_;
    mutable std::recursive_mutex mediaProWalkMutex_;
    mutable std::unique_ptr<LumoOmbraXMLDocument> mediapro_;
    mutable std::optional<std::string> mediaproPath_;
    std::unique_ptr<MXFOmbraFileSourceClipListFactory> clipListFactory_;
    std::mutex factoryMutex_;
};
