// What clients of the object interface see of an opened MXF file and of the
// readers made from it. Every failure reaches them as Foundation::Exception,
// except what their own delegate throws, which comes back to them unchanged.
#pragma once

#include "Foundation/Value.h"
#include "IO/PaldMXFStream.h"
#include "ObjectAPI/PaldMXFEssenceReader.h"
#include "ObjectAPI/PaldMXFIndexTable.h"
#include "ObjectAPI/PaldMXFNRTMetadata.h"

#include <memory>
#include <optional>
#include <string>

// The header metadata of a file without its essence: the user-metadata
// dictionary and the non-real-time metadata, each missing when the file has
// none.
struct PaldMXFMetadata {
    std::optional<Foundation::Dictionary> user;
    std::shared_ptr<PaldNRTMetadata> nrt;
};

// Reads a whole file once, handing every edit unit to the delegate.
class PaldMXFSequentialReader {
public:
    virtual ~PaldMXFSequentialReader() = default;

    // Those of the header metadata the last read met.
    virtual std::optional<Foundation::Dictionary> const& userMetadata() const = 0;
    // Not owned; the client keeps it alive while it reads.
    virtual void setDelegate(PaldMXFReaderDelegate* delegate) = 0;
    virtual PaldMXFReaderDelegate* delegate() const = 0;
    // Whether the toolkit reads the file: false for every failure.
    virtual bool checkSupported() = 0;
    // Reads up to the end of the first header metadata; raises
    // "Invalid file" or "Exception reading metadata", the latter also when
    // the header metadata cannot be summarised. A file object opened on the
    // stream it still reads answers with what its open read, reading
    // nothing.
    virtual PaldMXFMetadata readMetadata() = 0;
    // Reads every edit unit from the start of the file. Returns at the end
    // of the file and when the delegate answered false; raises "Invalid
    // file" or "Exception reading file".
    virtual void startReading() = 0;
};

// Reads edit units by position.
class PaldMXFRandomReader {
public:
    virtual ~PaldMXFRandomReader() = default;

    virtual void setDelegate(PaldMXFReaderDelegate* delegate) = 0;
    virtual PaldMXFReaderDelegate* delegate() const = 0;
    // Hands `duration` edit units from `index` to the delegate (a duration
    // of 2^63 or more: up to the end). True when the run was read, false
    // when the delegate stopped it; failures raise "Essence Exception" (or
    // those of opening the random reader).
    virtual bool getEssenceStartingAtIndex(unsigned long long index, unsigned long long duration) = 0;
    // The essence dictionary of one edit unit, which the delegate also
    // receives; nothing when the delegate answered false. Failures as above.
    virtual std::optional<Foundation::Dictionary> getEssenceAtIndex(unsigned long long index) = 0;
};

// One opened file.
class PaldMXF {
public:
    virtual ~PaldMXF() = default;

    // In edit units, from the user metadata: -1 when the file does not
    // know, 0 when there is no user metadata.
    virtual long long duration() const = 0;
    // Each reader keeps the file object alive.
    virtual std::shared_ptr<PaldMXFSequentialReader> createSequentialReader() = 0;
    virtual std::shared_ptr<PaldMXFRandomReader> createRandomReader() = 0;
    // Read on first request and kept; raises "Index Exception".
    virtual std::shared_ptr<PaldMXFIndexTable> indexTable() = 0;
    virtual std::shared_ptr<PaldNRTMetadata> nrtMetadata() const = 0;
    virtual std::optional<Foundation::Dictionary> const& userMetadata() const = 0;
    virtual void setStream(std::shared_ptr<PaldMXFStream> stream) = 0;
    virtual std::shared_ptr<PaldMXFStream> stream() const = 0;
    // The path shown to the user; a stream that knows its path is given it
    // too.
    virtual void setPath(std::optional<std::string> path) = 0;
    virtual std::optional<std::string> const& path() const = 0;
    // Whether the object stands in for a file that is not there: never for
    // an opened file.
    virtual bool placeholder() const = 0;
    // Kills the stream: the read under way and every later one fail with
    // their reading exception. May come from another thread.
    virtual void cancel() = 0;
};
