#include "TestSupport/HeaderMetadata.h"

#include "FrontEnd/PaldMetadataHandler.h"
#include "FrontEnd/PaldReader.h"

namespace {

struct PrefaceCollector : PaldMetadataHandler {
    std::shared_ptr<Preface> preface;
    void startMetadata() override {}
    void endMetadata() override {}
    void model(MetadataModel const& objects) override
    {
        preface = objects.empty() ? nullptr : std::dynamic_pointer_cast<Preface>(objects.front());
    }
    void xmlMetadata(unsigned char const*, unsigned long) override {}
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
