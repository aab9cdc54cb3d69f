// Work on a whole source rather than on one of its clips (their clip is
// none): reading a disc layout's source information, and duplicating a
// source's folder. Both run on the source's worker.
#pragma once

#include "ConverterApplication/core/media/tasks/LumoWorkItem.h"
#include "Foundation/Value.h"

#include <memory>
#include <optional>
#include <string>

class MXFFileSource;
namespace Foundation {
class XMLDocument;
}

class LumoOmbraSourceInfoWorkItem : public LumoWorkItem {
    LUMO_WORK_ITEM_CLASS(LumoOmbraSourceInfoWorkItem, LumoWorkItem)
public:
    explicit LumoOmbraSourceInfoWorkItem(std::shared_ptr<MXFFileSource> source);

    // Reads DISCMETA.XML under the source's read lock and hands
    // {"discMeta": its values} to the source on the main thread without
    // waiting (mergeSourceMetadata). A missing, unreadable or unparsable
    // document gives an empty "discMeta"; nothing is done when cancelled or
    // when the source is not available.
    void perform() override;
    // "Fetching source info for '<name>'".
    std::optional<std::string> workItemDescription() const override;
    std::shared_ptr<MXFFileSource> const& source() const { return source_; }

    // "SourceAsciiTitle", "SourceDescription", ...: each value the disc
    // metadata document gives.
    static Foundation::Dictionary discMetaFromDocument(Foundation::XMLDocument const& document);
    // The values of the disc metadata document at the path; none when it
    // cannot be read or parsed.
    static Foundation::Dictionary readDiscMeta(std::string const& discMetaPath);

private:
    std::shared_ptr<MXFFileSource> const source_;
};

class LumoDuplicateSourceWorkItem : public LumoWorkItem {
    LUMO_WORK_ITEM_CLASS(LumoDuplicateSourceWorkItem, LumoWorkItem)
public:
    LumoDuplicateSourceWorkItem(std::shared_ptr<MXFFileSource> source, std::string const& location);

    // The destination folder; a leading "~" or "~name" is expanded.
    std::string const& outputLocation() const { return outputLocation_; }
    void setOutputLocation(std::string const& location);

    // Copies every file and link of the source's folder tree into the
    // output folder, under the same relative paths (folders only as the
    // parents of what they hold, so an empty folder is not made; links as
    // links, never followed). The listing is taken whole first; progress is
    // the bytes copied over the listing's bytes. A destination that is or
    // lies inside the source folder (links resolved) is refused. Cancelling
    // stops within the current file and removes its partial copy; the files
    // copied before stay. An existing file at a destination is replaced only
    // by a whole copy. Raises the failure of a file that cannot be copied.
    void perform() override;
    // "Duplicating '<name>'...", or "Duplicating source..." without a name.
    std::optional<std::string> workItemDescription() const override;
    std::shared_ptr<MXFFileSource> const& source() const { return source_; }

    // Copies the entry at `relative` (a path below the source folder) to the
    // same place below the output folder.
    void copySourceRelativePath(std::string const& relative);

private:
    struct Progress;
    void copyEntry(std::string const& relative, Progress* progress);

    std::shared_ptr<MXFFileSource> const source_;
    std::string outputLocation_;
    std::string sourceFolder_;
};

// A path with a leading "~" (the home folder) or "~name" (that user's)
// expanded; any other path as it is.
std::string LumoExpandTildeInPath(std::string const& path);
