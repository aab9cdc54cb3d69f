// One level of a search in the virtual tree: the entries of one directory
// whose names match one component of the pattern (wildcards "*" and "?",
// case-insensitive, the whole name), handed out one per call in the
// directory's listing order. A level that is not the last descends into each
// matching directory through a level of its own (or, for a real folder, the
// real-folder finder), so a pattern such as "*/*" lists every directory's
// entries in turn.
//
// Each level remembers the name it handed out or descended into last, and
// resumes after that name: by the stored index while the directory is
// unchanged, else by the first name that sorts after it. Entries inserted or
// erased between two calls are then neither repeated nor skipped when they
// sort after the last name.
//
// Only "nothing (more) here" (VFSNotFound) from a subtree moves a level on to
// its next entry. Any other failure leaves the search with that error while
// the level stays on its entry, so the next call continues after it.
#pragma once

#include "ZentSDK/VFS/VFSFinderIF.h"
#include "ZentSDK/VFS/VFSNode.h"

#include <boost/regex.hpp>

#include <memory>
#include <string>
#include <vector>

namespace ZENTCORE::VFS {

class VFSFinder : public VFSFinderIF {
public:
    // A level over `directory` for criteria[tier]; `criteria` must outlive
    // the level (the find handle owns both). -1 "tier = T, criteria size =
    // N" when tier is out of range, -1 "empty criterion" for an empty one.
    static std::shared_ptr<VFSFinderIF> create(std::shared_ptr<VFSNode> const& directory,
                                               std::vector<std::wstring> const& criteria, _ZENT_NAMING_MODE mode,
                                               unsigned tier);

    void find(_ZENT_FIND_DATA* record) override;

    // The expression of a pattern component: "*" any run, "?" one character
    // that is not a dot, the other metacharacters standing for themselves.
    static std::wstring criterion2RegEx(std::wstring const& criterion);

private:
    VFSFinder(std::shared_ptr<VFSNode> const& directory, std::vector<std::wstring> const& criteria,
              _ZENT_NAMING_MODE mode, unsigned tier);

    std::shared_ptr<VFSNode> validateMyself() const;
    void updateNodeNames(VFSNode const& directory, bool directoriesOnly);
    std::size_t getResumePosition() const;
    void leafSearch(_ZENT_FIND_DATA* record, VFSNode& directory);
    void nodeSearch(_ZENT_FIND_DATA* record, VFSNode& directory);

    std::weak_ptr<VFSNode> directory_;
    std::vector<std::wstring> const& criteria_;
    _ZENT_NAMING_MODE mode_;
    unsigned tier_;
    std::shared_ptr<boost::wregex const> pattern_;
    std::wstring lastName_;
    std::size_t lastIndex_ = 0;
    std::uint32_t listingCount_ = 0;
    std::vector<std::wstring> names_;
    std::shared_ptr<VFSFinderIF> child_;
};

// The compiled expression of a pattern component (VFSFinder::criterion2RegEx,
// case-insensitive); -1 "empty criterion" for a component that gives none.
std::shared_ptr<boost::wregex const> compileCriterion(std::wstring const& criterion);
// Whether the whole name matches; -5 "invalid search criteria" when the
// matcher gives up (a pattern of many wildcards between literals).
bool matchesCriterion(std::wstring const& name, boost::wregex const& pattern);

// Describes a node into the record: its cached record when it has one, else
// by its kind (real file or folder, virtual directory, generated document,
// synthesized clip) from the medium and its volume. The caller holds the
// volume's lock (the nodes' cached records and the volume's clip sizes are
// written here).
void setFindData(_ZENT_FIND_DATA* record, std::shared_ptr<VFSNode> const& node, _ZENT_NAMING_MODE mode);

} // namespace ZENTCORE::VFS
