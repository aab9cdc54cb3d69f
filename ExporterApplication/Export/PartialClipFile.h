// A clip file written where it cannot be mistaken for a finished one: under
// a temporary name (".NAME.partial", or ".NAME-N.partial" while that is
// taken) beside the name it will have, in a folder opened once, and renamed
// into place only when complete. A run that fails, is cancelled or ends the
// process's work with the file unfinished leaves nothing at the clip's name,
// so that trying again finds the name free.
//
// Everything goes through the folder's descriptor, and nothing follows a
// link: neither a folder that is a link (opened with O_NOFOLLOW) nor a link
// planted at the temporary or the final name (created with O_EXCL, renamed
// without replacing), so the clip is written in the folder the caller named
// and nowhere else.
#pragma once

#include <memory>
#include <string>

// A folder opened for making files in it.
class ExportFolder {
public:
    // Opens the folder; isOpen says whether it could be (errno kept): not
    // when the path is a link, no folder, or cannot be opened.
    explicit ExportFolder(std::string path);
    // The folder `name` within `parent`, opened through the parent's
    // descriptor, under the same rules.
    ExportFolder(ExportFolder const& parent, std::string const& name);
    ~ExportFolder();
    ExportFolder(ExportFolder const&) = delete;
    ExportFolder& operator=(ExportFolder const&) = delete;

    bool isOpen() const { return descriptor_ >= 0; }
    int descriptor() const { return descriptor_; }
    std::string const& path() const { return path_; }
    // Whether an entry of the name is there (a link or a partial file too).
    bool has(std::string const& name) const;

private:
    std::string path_;
    int descriptor_ = -1;
};

class PartialClipFile {
public:
    // Creates the temporary file for a clip to be named `name` (one path
    // component) in the folder, 0644; isOpen says whether it could be.
    PartialClipFile(std::shared_ptr<ExportFolder> folder, std::string const& name);
    // Removes the temporary file unless it was placed.
    ~PartialClipFile();
    PartialClipFile(PartialClipFile const&) = delete;
    PartialClipFile& operator=(PartialClipFile const&) = delete;

    bool isOpen() const { return made_; }
    // The descriptor for writing, handed over: the caller closes it. -1
    // when the file could not be made or was handed over already.
    int takeDescriptor();
    std::string temporaryPath() const;
    ExportFolder const& folder() const { return *folder_; }

    // Gives the complete file the name, never replacing an entry of that
    // name: false with errno EEXIST when it is taken (try another), false
    // with another errno when the rename failed.
    bool place(std::string const& name);
    bool isPlaced() const { return placed_; }
    // Removes the temporary file now (a failed or cancelled run).
    void discard();

private:
    std::shared_ptr<ExportFolder> folder_;
    std::string temporaryName_;
    int descriptor_ = -1;
    bool made_ = false;
    bool placed_ = false;
};
