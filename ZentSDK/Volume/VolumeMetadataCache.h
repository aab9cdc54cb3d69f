// The small documents of one mounted disc folder, each read once, whole:
// INDEX.XML and per clip or edit list its non-real-time metadata file and,
// for clips, its picture pointer file; parsers read them through streams
// over the cached bytes. DISCMETA.XML and ALIAS.XML (when the disc has one),
// each up to 64 MiB and parsed once, are kept open instead and read from
// their files a piece at a time.
#pragma once

#include "ZentSDK/Volume/NRTFileCache.h"

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ZENTCORE {

namespace PATH {
class ConfinedFolder;
}

class VolumeMetadataCache {
public:
    // An empty cache for the disc folder, then DISCMETA.XML, INDEX.XML and
    // ALIAS.XML (when present) read in this order. A missing or unreadable
    // DISCMETA.XML or INDEX.XML, or an unreadable ALIAS.XML, fails (the
    // reader's SDKException) and no cache is returned.
    static std::shared_ptr<VolumeMetadataCache> create(std::wstring const& discFolder);

    virtual ~VolumeMetadataCache() = default;

    // Each drops the cached document first, so a failed reload leaves it
    // uncached. INDEX.XML and DISCMETA.XML must exist; ALIAS.XML is read only
    // when it does.
    virtual void updateIndex();
    virtual void updateDiscMeta();
    virtual void updateAlias();
    // The material's non-real-time metadata file and, for a clip, its picture
    // pointer file, each when it exists.
    virtual void addMaterial(std::wstring const& id);
    virtual void addMaterials(std::vector<std::wstring> const& ids);
    // Forget the material's files; an unknown id is no error.
    virtual void eraseMaterial(std::wstring const& id);
    virtual void eraseMaterials(std::vector<std::wstring> const& ids);
    // Close DISCMETA.XML and ALIAS.XML once the mount has parsed them:
    // nothing reads them from here afterwards (a reader of the volume's file
    // reads the file itself). Answers from then on as for documents never
    // opened.
    void releaseDiscDocuments();

    virtual bool isIndexCached() const;
    virtual bool isDiscMetaCached() const;
    virtual bool isAliasCached() const;
    virtual bool isNrtMetaCached(std::wstring const& id) const;
    virtual bool isPictPtrCached(std::wstring const& id) const;

    // 0 and null when nothing is cached (null also for an empty file); they
    // read the cache only. DISCMETA.XML and ALIAS.XML give the size they had
    // when opened.
    virtual std::uint64_t getIndexSize() const;
    virtual std::uint64_t getDiscMetaSize() const;
    virtual std::uint64_t getAliasSize() const;
    virtual std::uint64_t getNrtMetaSize(std::wstring const& id) const;
    virtual std::uint64_t getPictPtrSize(std::wstring const& id) const;
    virtual unsigned char const* getIndexData() const;
    virtual unsigned char const* getNrtMetaData(std::wstring const& id) const;
    virtual unsigned char const* getPictPtrData(std::wstring const& id) const;

    // The cached bytes in place (virtual files read them without a copy);
    // -1 "index not cached", "discmeta not cached", "alias not cached",
    // "nrt metadata for <id> not cached", "picture pointer for <id> not
    // cached". They never read the disc.
    virtual std::vector<unsigned char> const& getIndexVectorBuffer() const;
    virtual std::vector<unsigned char> const& getNrtMetaVectorBuffer(std::wstring const& id) const;
    virtual std::vector<unsigned char> const& getPictPtrVectorBuffer(std::wstring const& id) const;

    // The same bytes, shared with their cache entry, so a reader holding them
    // keeps them alive after the entry or the cache is gone; same refusals.
    using SharedBytes = std::shared_ptr<std::vector<unsigned char> const>;
    SharedBytes shareIndexBytes() const;
    SharedBytes shareNrtMetaBytes(std::wstring const& id) const;

    // A new stream over the cached INDEX.XML, or over the open DISCMETA.XML
    // (read from its file as it is read: FSM::DocumentFile::checkRead tells
    // whether the file gave all it had); -1 "index not cached" or "discmeta
    // not cached".
    virtual std::shared_ptr<std::istream> getIndexStream() const;
    virtual std::shared_ptr<std::istream> getDiscMetaStream() const;
    // When not cached yet, the file is looked for once more; still missing:
    // -1003 "cannot read alias", -1006 "cannot read nrt metadata for <id>" or
    // -1007 "cannot read picture pointer for <id>".
    virtual std::shared_ptr<std::istream> getAliasStream();
    virtual std::shared_ptr<std::istream> getNrtMetaStream(std::wstring const& id);
    virtual std::shared_ptr<std::istream> getPictPtrStream(std::wstring const& id);

    // Forget the entry, then read the file again when it exists.
    void updateNrtMeta(std::wstring const& id);
    void updatePictPtr(std::wstring const& id);

    std::wstring const& getRootPath() const { return rootPath_; }

protected:
    // Empty; create fills it. Open to doubles in tests.
    explicit VolumeMetadataCache(std::wstring discFolder) : rootPath_(std::move(discFolder)) {}

private:
    using Cached = std::shared_ptr<FSM::NRTFileCache>;
    using Opened = std::shared_ptr<FSM::DocumentFile>;

    void addMaterial(std::wstring const& id, PATH::ConfinedFolder const& folder);

    std::wstring rootPath_;
    Cached indexFile_;
    Opened discMetaFile_;
    Opened aliasFile_;
    std::map<std::wstring, Cached> nrtMetaFiles_;
    std::map<std::wstring, Cached> pictPtrFiles_;
};

} // namespace ZENTCORE
