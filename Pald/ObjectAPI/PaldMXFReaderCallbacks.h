// How the class interface's readers reach the object interface: one object
// that takes every kind of reading event and feeds the pieces of each edit
// unit and the header metadata to a reader object; its variant for reading
// metadata only and for the support check; and the error handler that turns
// the findings that make a file unsupported into failures.
#pragma once

#include "Diagnostics/ErrorHandler.h"
#include "Foundation/Data.h"
#include "FrontEnd/PaldMetadataHandler.h"
#include "Model/MetadataRoot.h"
#include "Stream/MXFGDProxySystem.h"
#include "Stream/MXFSDTICPSystem.h"
#include "Stream/StreamHandlers.h"

#include <exception>

class PaldMXFEssenceReader;
class PaldMXFImpl;

class PaldMXFReaderCallbacks : public MXFStructureHandler,
                               public PaldMetadataHandler,
                               public MXFIndexHandler,
                               public DullMXFGCStructureHandler,
                               public MXFGCEssenceHandler,
                               public MXFSDTICPSystemHandler,
                               public MXFGDProxySystemHandler {
public:
    // Thrown when the delegate answers false at the end of an edit unit.
    class ConversionCancelledException {};
    // Carries what the delegate threw through the reading machinery, so
    // that the reading operation can hand it back unchanged instead of
    // taking it for a failure of its own.
    struct DelegateException {
        std::exception_ptr thrown;
    };

    // The owner, when there is one, receives a new partition object for
    // every partition pack; it is not owned.
    explicit PaldMXFReaderCallbacks(PaldMXFImpl* owner);

    // The object that receives essence and metadata; not owned. Without one
    // the events are dropped.
    void setReader(PaldMXFEssenceReader* reader)
    {
        reader_ = reader;
        editUnitsEnded_ = 0;
    }
    PaldMXFEssenceReader* reader() const { return reader_; }
    // Content packages ended since the reader object was set.
    unsigned long long editUnitsEnded() const { return editUnitsEnded_; }

    // Refuses ("unsupported operationalPattern value") every operational
    // pattern but OP1a with qualifier 09 and the organisation's own label.
    void startPartition(KLVKey const& key, MXFPartitionValue const& value, unsigned long long packSize) override;
    void startStream() override {}
    void endStream() override {}
    void endPartition(KLVKey const&) override {}
    void randomIndex(MXFRandomIndex const&) override {}

    // A model that cannot be summarised is logged; the reader keeps the
    // metadata it had.
    void model(MetadataModel const& objects) override;
    void xmlMetadata(unsigned char const* bytes, unsigned long size) override;
    void startMetadata() override {}
    void endMetadata() override {}

    void startIndex() override {}
    void endIndex() override {}
    void handle(MXFIndexTableSegment const&) override {}

    void startContentPackage() override;
    // Throws ConversionCancelledException when the delegate answers false.
    // Only the first end of a content package counts: a reader that ends
    // its run because this threw may end the same package again.
    void endContentPackage() override;

    bool wantsEssence(KLVKey const&, unsigned long long) override { return true; }
    void pictureElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;
    void compoundElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;
    void soundElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;
    void dataElement(KLVKey const&, unsigned char const*, unsigned long long) override {}
    // Pictures and sounds are taken from the reader without a copy: their
    // storage becomes the dictionary's, and a spare from the pool of their
    // kind takes its place for the next element. Data elements are dropped.
    void essenceElement(KLVKey const& key, std::vector<unsigned char>& value) override;
    void lengthForm(unsigned char) override {}

    void systemMetadata(MXFSDTICPSystemMetadata const& pack) override;
    void packageMetadata(MXFSystemLocalItems const&) override {}
    void pictureMetadata(MXFSystemLocalItems const&) override {}
    void soundMetadata(MXFSystemLocalItems const&) override {}
    void dataMetadata(MXFSystemLocalItems const&) override {}
    void controlData(unsigned int, std::vector<unsigned char> const&) override {}

    void proxyMetadata(unsigned int frameCount, std::vector<MXFGDProxyTimecode> const& timecodes) override;

protected:
    PaldMXFImpl* owner() const { return owner_; }

private:
    PaldMXFImpl* owner_;
    PaldMXFEssenceReader* reader_ = nullptr;
    // The storage of the elements handed on: a read reuses a few buffers of
    // each kind for as long as nobody keeps the dictionaries. Pictures come
    // back in bursts (a converter holds a chunk of them until it writes it):
    // the pool keeps enough of them that the next pictures are read into
    // buffers of their size rather than into fresh ones, cleared first.
    std::shared_ptr<Foundation::DataPool> pictures_ = Foundation::DataPool::create(32);
    std::shared_ptr<Foundation::DataPool> sounds_ = Foundation::DataPool::create();
    bool inContentPackage_ = false;
    unsigned long long editUnitsEnded_ = 0;
};

// Reads up to the end of the first header metadata, or in check mode up to
// the first partition pack.
class PaldMXFSequentialMetadataReaderCallbacks : public PaldMXFReaderCallbacks {
public:
    // The first header metadata is complete.
    class MetadataDoneException {};
    // Check mode: the first partition pack passed.
    class FileValidException {};

    using PaldMXFReaderCallbacks::PaldMXFReaderCallbacks;

    void setCheckMode(bool checkMode) { checkMode_ = checkMode; }
    bool checkMode() const { return checkMode_; }

    void startPartition(KLVKey const& key, MXFPartitionValue const& value, unsigned long long packSize) override;
    // Throws MetadataDoneException.
    void endMetadata() override;
    // A model that cannot be summarised fails the read with its
    // "Metadata Exception": metadata is all this read is for.
    void model(MetadataModel const& objects) override;

private:
    bool checkMode_ = false;
};

// Turns the findings that make a file unsupported into failures; ignores
// every other one (a fatal error still ends the read with the reporter's
// own exception).
class PaldMXFEssenceChecker : public ErrorHandler {
public:
    // The finding's own text ("later version - 1.3 (implemented 1.2)").
    class PaldMXFEssenceCheckerException {
    public:
        std::string text;
    };
    class MXFIndexSIDException : public PaldMXFEssenceCheckerException {};
    class MXFBodySIDException : public PaldMXFEssenceCheckerException {};
    class MXFOperationalPatternException : public PaldMXFEssenceCheckerException {};
    class MXFEssenceContainersException : public PaldMXFEssenceCheckerException {};
    class MXFMinorVersionException : public PaldMXFEssenceCheckerException {};

    // A partition pack of another minor version.
    void warning(ErrorId const& id, std::string const& text) override;
    // Essence containers, operational pattern, body and index SID.
    void error(ErrorId const& id, std::string const& text) override;
    // Fatal findings end the read by themselves; the checker keeps whether
    // the stream's start held no MXF at all (no run-in to a partition pack).
    void fatalError(ErrorId const& id, std::string const&) override;
    bool foundNoMXFStart() const { return foundNoMXFStart_; }

private:
    bool foundNoMXFStart_ = false;
};
