// A source of one folder whose clips are plain MXF files with their
// non-real-time documents beside them ("C0001.MXF" has "C0001M01.XML"):
// what the command line and the benchmarks stand on until the folder and
// disc sources list clips themselves. It lists the clips it is given, finds
// them by UMID, renames their files in place and saves their documents.
#pragma once

#include "ConverterApplication/core/media/sources/MXFFileSource.h"

#include <map>
#include <memory>
#include <string>

class LumoSingleFileSource : public MXFFileSource {
public:
    explicit LumoSingleFileSource(std::string root);
    ~LumoSingleFileSource() override;

    // Adopts the clip and indexes its UMID.
    void addClip(std::shared_ptr<LumoMediaObject> const& clip);

    bool isOnline() const override { return true; }
    bool isAvailable() const override { return available_; }
    bool isWritable() const override { return writable_; }
    void setAvailable(bool available) { available_ = available; }
    void setWritable(bool writable) { writable_ = writable; }

    std::optional<std::string> rootPath() const override { return root_; }
    void validatePath() override {}
    void validatePathForClip(LumoMediaObject&) override {}
    std::optional<std::string> xmlPathFromClipPath(std::optional<std::string> const& clipPath) const override;
    std::shared_ptr<LumoMediaObject> containsFileWithUMID(std::string const& umid) override;
    std::shared_ptr<LumoMediaObject> containsFileWithProxyUMID(std::string const&) override { return nullptr; }
    void addUmidToClipIndex(LumoMediaObject& clip) override;
    void clipMetadataWasChanged(LumoMediaObject&, std::string const&) override {}
    void clipPropertiesWereChanged(LumoMediaObject&) override {}
    bool canRenameClip(LumoMediaObject const&) const override { return writable_; }
    std::optional<std::string> renameClip(LumoMediaObject& clip, std::string const& name) override;
    bool canSaveChanges() const override { return available_ && writable_; }
    std::optional<std::string> renameSource(std::string const& name) override;
    void sourceMetadataWasChangedForKeyPath(std::string const&) override {}

private:
    std::string root_;
    bool available_ = true;
    bool writable_ = true;
    std::map<std::string, std::weak_ptr<LumoMediaObject>> clipsByUMID_;
};
