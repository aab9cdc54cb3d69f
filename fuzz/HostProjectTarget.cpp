// The editing host's project documents: any text as a project document,
// through the tree builder and every element's interchange document. A
// tree or a refusal; the tree never deeper than the bound; each element's
// document parses again with that element as the only child of its root;
// a file an entity names (the canary beside the run) is never read.
#include "Foundation/XMLDocument.h"
#include "HostProject.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

constexpr char canaryText[] = "CANARY-host-project-5d1e";

// The canary a seed's entity names (at a fixed path, since the seed names
// it); made once and removed when the process ends. A run beside this one
// that finds it gone only reads nothing through the entity, which it must
// not read anyway.
constexpr char canaryPath[] = "/tmp/host_project_canary";

void makeCanary()
{
    static bool const made = [] {
        std::ofstream(canaryPath) << canaryText;
        std::atexit([] { std::remove(canaryPath); });
        return true;
    }();
    (void)made;
}

int depthOf(HostElement const* element)
{
    int depth = 0;
    for (HostElement const* up = element->parentElement(); up != nullptr; up = up->parentElement())
        ++depth;
    return depth;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    makeCanary();
    std::string const text(reinterpret_cast<char const*>(data), size);
    bool const inputHasCanary = text.find(canaryText) != std::string::npos;
    std::string error;
    std::unique_ptr<EditorHost::Project> const project = EditorHost::Project::load(text, {}, error);
    if (!project) {
        if (error.empty())
            std::abort();
        return 0;
    }
    for (HostElement* element : project->elements()) {
        if (depthOf(element) > EditorHost::maximumProjectDepth)
            std::abort();
        std::string const name = element->name();
        std::optional<std::vector<std::uint8_t>> const xml = element->retrieveXMLRepresentation("xmeml", 1.0, 0);
        if (!xml)
            continue;
        std::string const written(xml->begin(), xml->end());
        if (!inputHasCanary && (written.find(canaryText) != std::string::npos ||
                                name.find(canaryText) != std::string::npos))
            std::abort();
        std::unique_ptr<Foundation::XMLDocument> const again = Foundation::XMLDocument::parse(written);
        if (!again || again->rootElement().name() != "xmeml" ||
            again->rootElement().nodesForXPath("*").size() != 1 ||
            again->rootElement().nodesForXPath("*")[0].name() != element->type(0))
            std::abort();
    }
    return 0;
}
