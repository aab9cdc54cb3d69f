/*
 * Runs PaldReaderImpl over a stream with small handlers that keep what the caller asked for, and
 * returns that once read() is done. readPreface sets only a metadata handler, which remembers the
 * front object of the latest model it is handed. validatingReaderFindings puts silent handlers in
 * the structure, metadata and index places, so what comes back is what the error handler recorded.
 */
#include "TestSupport/HeaderMetadata.h"

#include "FrontEnd/PaldMetadataHandler.h"
#include "FrontEnd/PaldReader.h"
#include "Stream/StreamHandlers.h"
#include "TestSupport/KLVRecorder.h"

#include <fstream>

namespace {

struct PrefaceCollector : PaldMetadataHandler {
    std::shared_ptr<Preface> preface;
    void startMetadata() override {}
    void endMetadata() override {}
    void model(MetadataModel const& objects) override
    {
        // The cast gives null when the front object is not a Preface, so a later model without one
        // also wipes out an earlier preface.
        preface = objects.empty() ? nullptr : std::dynamic_pointer_cast<Preface>(objects.front());
    }
    void xmlMetadata(unsigned char const*, unsigned long) override {}
};

struct IgnoredMetadata : PaldMetadataHandler {
    void startMetadata() override {}
    void endMetadata() override {}
    void model(MetadataModel const&) override {}
    void xmlMetadata(unsigned char const*, unsigned long) override {}
};

struct IgnoredIndex : MXFIndexHandler {
    void startIndex() override {}
    void endIndex() override {}
    void handle(MXFIndexTableSegment const&) override {}
};

} // namespace

std::shared_ptr<Preface> readPreface(std::shared_ptr<std::istream> const& in)
{
    auto collector = std::make_shared<PrefaceCollector>();
    PaldReaderImpl reader(in);
    reader.setMetadataHandler(collector);
    reader.read();
    return collector->preface;
}

std::set<std::string> validatingReaderFindings(std::string const& path)
{
    auto errors = std::make_shared<RecordingErrorHandler>();
    PaldReaderImpl reader(std::make_shared<std::ifstream>(path, std::ios::binary));
    reader.setStructureHandler(std::make_shared<DullMXFStructureHandler>());
    reader.setMetadataHandler(std::make_shared<IgnoredMetadata>());
    reader.setIndexHandler(std::make_shared<IgnoredIndex>());
    reader.setErrorHandler(errors);
    reader.read();
    std::set<std::string> findings;
    // The set sorts the findings and merges equal ones: the same warning given twice comes out
    // once.
    for (std::string const& event : errors->events)
        if (event != "setLocator" && event != "start" && event != "end")
            findings.insert(event);
    return findings;
}
