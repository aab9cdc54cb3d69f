// Reads one whole MXF file in a single pass: partition-level events go to a
// structure handler, the KLV items of every header-metadata, index and body
// region to the KLV handler set for that kind of region. The reader owns none
// of its handlers; a handler that is not set is replaced by a null one.
#pragma once

#include "Diagnostics/ErrorHandler.h"
#include "KLV/KLVHandler.h"
#include "Stream/StreamHandlers.h"

#include <istream>

class MXFReader {
public:
    virtual ~MXFReader() = default;
    // Whether read() first looks for a run-in before the header partition; on by default.
    virtual void setSkipRunIn(bool skip) { skipRunIn_ = skip; }
    virtual void setStructureHandler(MXFStructureHandler& handler) { structure_ = &handler; }
    virtual void setMetadataHandler(KLVHandler& handler) { metadata_ = &handler; }
    virtual void setIndexHandler(KLVHandler& handler) { index_ = &handler; }
    virtual void setEssenceHandler(KLVHandler& handler) { essence_ = &handler; }
    virtual void setErrorHandler(ErrorHandler& handler) { errorHandler_ = &handler; }
    // Reads the stream to its end with the handlers set now. The structure is
    // always validated. Fatal findings end the read with std::runtime_error;
    // every exception from a handler passes through unchanged.
    virtual void read(std::istream& in);

private:
    bool skipRunIn_ = true;
    MXFStructureHandler* structure_ = nullptr;
    KLVHandler* metadata_ = nullptr;
    KLVHandler* index_ = nullptr;
    KLVHandler* essence_ = nullptr;
    ErrorHandler* errorHandler_ = nullptr;
};

// Finds the header partition behind an optional run-in: it begins with the
// first occurrence of the first 11 octets of the partition pack key.
class MXFRunInSkipper {
public:
    // The longest run-in a file may carry.
    static constexpr unsigned int MaximumRunIn = 65535;

    virtual ~MXFRunInSkipper() = default;
    virtual void setErrorHandler(ErrorHandler& handler) { errorHandler_ = &handler; }
    // Leaves the stream at the first octet of the partition pack key and
    // answers the number of octets before it. No key within `maxRunIn`
    // octets is fatal.
    virtual unsigned int skip(std::istream& in, unsigned int maxRunIn);

private:
    ErrorHandler* errorHandler_ = nullptr;
};
