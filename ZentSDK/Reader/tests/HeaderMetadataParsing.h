// Coded header metadata of a synthesized clip file decoded again by the
// toolkit's parser behind its metadata and cross validators: the model, the
// XML metadata items and the validators' findings.
#pragma once

#include "FrontEnd/PaldCrossValidator.h"
#include "FrontEnd/PaldMetadataHandler.h"
#include "FrontEnd/PaldMetadataParser.h"
#include "FrontEnd/PaldMetadataValidator.h"
#include "KLV/KLVReader.h"
#include "Model/Preface.h"
#include "TestSupport/KLVRecorder.h"
#include "ZentSDK/Reader/MetadataPreprocessor/ZentMetadataCoder.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

struct ParsedHeaderMetadata {
    std::shared_ptr<Preface> preface;
    // The XML metadata items, in order.
    std::vector<std::vector<unsigned char>> xml;
    // The findings of the parser and the validators, in order.
    std::vector<std::string> findings;
};

// With `containers`, the cross validator has seen them first, as a partition
// pack would have shown them.
inline ParsedHeaderMetadata parseHeaderMetadata(std::vector<unsigned char> const& bytes,
                                                std::vector<KLVKey> const& containers = {})
{
    struct Collector : PaldMetadataHandler {
        std::shared_ptr<Preface> preface;
        std::vector<std::vector<unsigned char>> xml;
        void startMetadata() override {}
        void endMetadata() override {}
        void model(MetadataModel const& objects) override
        {
            preface = std::dynamic_pointer_cast<Preface>(objects.front());
        }
        void xmlMetadata(unsigned char const* data, unsigned long size) override { xml.emplace_back(data, data + size); }
    };
    auto errors = std::make_shared<RecordingErrorHandler>();
    Collector collector;
    PaldCrossValidator cross;
    cross.setErrorHandler(*errors);
    if (!containers.empty())
        cross.validateEssenceContainers(containers);
    PaldMetadataValidator validator(collector, cross);
    validator.setErrorHandler(*errors);
    ZENTCORE::NS_ClipReader::ZentMetadataFactory factory;
    factory.setErrorHandler(errors);
    PaldMetadataParser parser(validator, factory);
    parser.setErrorHandler(*errors);
    GenericKLVReader reader(parser);
    reader.setErrorHandler(*errors);
    std::istringstream stream(std::string(bytes.begin(), bytes.end()));
    reader.parse(stream);

    ParsedHeaderMetadata parsed{collector.preface, collector.xml, {}};
    for (std::string const& event : errors->events)
        if (event.find('(') != std::string::npos)
            parsed.findings.push_back(event);
    return parsed;
}
