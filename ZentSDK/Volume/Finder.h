// A search of a mounted volume, as the find functions hand it out: the
// pattern split into its components, and the searcher of the first one,
// which walks the tree level by level. Each Find gives the next match or
// throws VFSNotFound at the end.
#pragma once

#include "ZentSDK/API/ZentTypes.h"
#include "ZentSDK/VFS/VFSFinderIF.h"
#include "ZentSDK/VFS/VFSNode.h"
#include "ZentSDK/Volume/VolumeHandle.h"

#include <memory>
#include <string>
#include <vector>

namespace ZENTCORE {

class FileStructureManager;

namespace FSM {

class Finder : public VolumeHandle {
public:
    // The pattern parsed (setCriteria), then the first level made over
    // `start`. Either's failure leaves with that error.
    static std::shared_ptr<Finder> create(std::shared_ptr<FileStructureManager> const& volume,
                                          std::shared_ptr<VFS::VFSNode> const& start, std::wstring const& pattern,
                                          _ZENT_NAMING_MODE mode);

    // The next match, described under the volume's lock. VFSNotFound when
    // nothing more matches or the volume is gone.
    virtual void Find(_ZENT_FIND_DATA* record);
    // Has the volume forget the search; nothing when the volume is gone.
    void Close() override;

    std::vector<std::wstring> const& criteria() const { return criteria_; }

private:
    explicit Finder(std::shared_ptr<FileStructureManager> const& volume);

    // Splits at "/" and "\" (one leading delimiter skipped, one trailing
    // ignored): -5 "no search criteria" for an empty pattern, -5 "invalid
    // search criteria" for an empty component or one that is "." or "..",
    // -5 "no valid search criteria" when no component is left.
    void setCriteria(std::wstring const& pattern);

    std::vector<std::wstring> criteria_;
    std::shared_ptr<VFS::VFSFinderIF> top_;
    std::weak_ptr<FileStructureManager> volume_;
};

} // namespace FSM
} // namespace ZENTCORE
