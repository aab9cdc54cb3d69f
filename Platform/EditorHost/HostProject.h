// The host's open projects: the element tree built from an interchange
// (xmeml) project document, which is outside input, with the selection,
// the default element, the preset names and the renderer the host's
// options give. Every call a plug-in makes on an element is told to the
// log with its arguments and its answer.
#pragma once

#include <cstddef>

#include "HostInterface.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace EditorHost {

struct ProjectOptions {
    std::vector<std::string> selected;
    std::optional<std::string> defaultElement;
    // The root element's "sequencePresetName" properties, in order: each
    // name archived as a binary property list of one string, or bytes kept
    // as they are (to show a property that does not unarchive).
    std::vector<std::vector<std::uint8_t>> presetProperties;
    // The movie copied to each rendered URL; the answer of every render
    // (with one other than 0 nothing is written).
    std::optional<std::string> renderMovie;
    int renderStatus = 0;
    std::function<void(std::string const&)> log;
};

// The deepest nesting of elements a project document may have.
inline constexpr int maximumProjectDepth = 64;
// The longest text or tag (with its attribute values) a project document may
// hold, in bytes: bounded as the disc documents' values are.
inline constexpr std::size_t maximumProjectValueLength = std::size_t{1} << 20;

class Project : public HostServices {
public:
    // The project of the document, or null with the reason in `error`: a
    // document that does not parse (the parser's message), is no xmeml
    // document, nests elements deeper than maximumProjectDepth, or holds a
    // value longer than maximumProjectValueLength (refused before parsing).
    static std::unique_ptr<Project> load(std::string_view text, ProjectOptions options, std::string& error);
    ~Project() override;

    HostElement* retrieveDefaultElement() override;
    HostElement* retrieveRootElement() override;

    // Every element below the root, depth first.
    std::vector<HostElement*> elements() const;

    struct Impl;

private:
    explicit Project(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// A preset name as the host archives it.
std::vector<std::uint8_t> archivedPresetName(std::string const& name);
// The path of a "file://" URL with its escapes decoded; none for any other
// URL, a relative path, a bad escape or an escaped NUL.
std::optional<std::string> pathOfFileURL(std::string const& url);

} // namespace EditorHost
