/*
 * Turns an xmeml project document into a tree of host elements and answers a plug-in's calls on
 * it. Project::load checks the text, parses it, builds the tree, then applies the selection and
 * the default element. After that, elements answer from their own type, name, children and node,
 * and from the options they share through Project::Impl. A render is a plain file copy, and calls
 * with their answers go to the log in those options. The helpers at the end archive a preset name
 * and decode the URL a render writes to.
 */
#include "HostProject.h"

#include "Foundation/PropertyList.h"
#include "Foundation/Value.h"
#include "Foundation/XMLDocument.h"

#include <filesystem>
#include <set>

namespace EditorHost {

namespace {

// Document tags that become host elements. Other tags are passed through by build, so what lies
// inside them attaches to the nearest listed ancestor. "root" is absent because that element is
// made by Impl, not read from the document.
std::set<std::string, std::less<>> const elementTypes = {"project", "bin", "sequence", "clip"};

std::string inQuotes(std::string const& text)
{
    return "\"" + text + "\"";
}

std::string describe(std::optional<std::vector<std::uint8_t>> const& bytes)
{
    return bytes ? std::to_string(bytes->size()) + " bytes" : "null";
}

} // namespace

// A node of the tree: it owns its children and points back at its parent without owning it. The
// children do not change once load has returned, so a pointer handed to a plug-in holds until the
// Project is destroyed.
class Element : public HostElement {
public:
    Element(Project::Impl& project, Element* parent, std::string type, std::string name,
            std::optional<Foundation::XMLDocument::Node> node)
        : project_(project), parent_(parent), type_(std::move(type)), name_(std::move(name)), node_(std::move(node))
    {
    }

    std::string type(int index) const override;
    std::string name() const override;
    bool isSelected() const override;
    long childCount() const override;
    HostElement* childByIndex(long index) const override;
    HostElement* parentElement() const override;
    long countPropertiesByType(std::string const& propertyType) const override;
    std::optional<std::vector<std::uint8_t>> retrieveProperty(std::string const& propertyType,
                                                              long index) const override;
    std::optional<std::vector<std::uint8_t>> retrieveXMLRepresentation(std::string const& format, double version,
                                                                       unsigned flags) const override;
    int exportQuickTimeMovie(std::string const& fileURL, std::optional<std::string> const& presetName,
                             unsigned flags) override;

    Project::Impl& project_;
    Element* parent_;
    std::string type_;
    std::string name_;
    // None for the root element, which therefore has no XML representation to give.
    std::optional<Foundation::XMLDocument::Node> node_;
    bool selected_ = false;
    std::vector<std::unique_ptr<Element>> children_;

private:
    void tell(std::string const& call, std::string const& answer) const;
    std::vector<std::vector<std::uint8_t>> const& properties(std::string const& propertyType) const;
};

// The elements refer back to this object, so its address must not change: load makes it on the
// heap and afterwards moves only the pointer. Members are destroyed in reverse order, so the
// elements and their nodes go before the document.
struct Project::Impl {
    ProjectOptions options;
    std::unique_ptr<Foundation::XMLDocument> document;
    std::string version;
    Element root{*this, nullptr, "root", "", std::nullopt};
    Element* defaultElement = nullptr;

    // Adds the host elements among the node's children (and, through
    // others, their descendants) under `parent`; no when the nesting is too
    // deep.
    bool build(Foundation::XMLDocument::Node const& node, Element& parent, int depth)
    {
        // The depth is the node's own level, with the xmeml element at 1: a tag at level 64 is
        // accepted and one at 65 refuses the document. This also bounds the recursion here and in
        // collect.
        if (depth > maximumProjectDepth)
            return false;
        for (Foundation::XMLDocument::Node const& child : node.nodesForXPath("*")) {
            // The parent for the next level down stays the same unless this child becomes an
            // element. In project > children > sequence, "children" is not listed, so the sequence
            // lands directly under the project.
            Element* under = &parent;
            std::string const type = child.name();
            if (elementTypes.contains(type)) {
                // The name is the text of the first "name" child; an element without one gets an
                // empty name.
                std::vector<std::string> const names = child.stringsForXPath("name");
                auto element = std::make_unique<Element>(*this, &parent, type, names.empty() ? "" : names.front(),
                                                         child);
                // Taken before the move empties the pointer. The element itself stays where it is
                // on the heap even when children_ grows, which the parent pointers below it rely
                // on.
                under = element.get();
                parent.children_.push_back(std::move(element));
            }
            if (!build(child, *under, depth + 1))
                return false;
        }
        return true;
    }

    // Each child comes before its own descendants, in document order; the starting element is left
    // out. load's choice of the default element depends on this order.
    void collect(Element const& element, std::vector<HostElement*>& into) const
    {
        for (auto const& child : element.children_) {
            into.push_back(child.get());
            collect(*child, into);
        }
    }
};

// Writes one line per call, such as: sequence "Main" childCount() -> 2. Without a log function
// nothing happens.
void Element::tell(std::string const& call, std::string const& answer) const
{
    if (project_.options.log)
        project_.options.log(type_ + " " + inQuotes(name_) + " " + call + " -> " + answer);
}

std::string Element::type(int index) const
{
    std::string const answer = index == 0 ? type_ : std::string();
    tell("type(" + std::to_string(index) + ")", inQuotes(answer));
    return answer;
}

std::string Element::name() const
{
    tell("name()", inQuotes(name_));
    return name_;
}

bool Element::isSelected() const
{
    tell("isSelected()", selected_ ? "yes" : "no");
    return selected_;
}

long Element::childCount() const
{
    long const count = static_cast<long>(children_.size());
    tell("childCount()", std::to_string(count));
    return count;
}

HostElement* Element::childByIndex(long index) const
{
    // Plug-ins count from 1, the vector from 0: index 1 is children_[0]. The range is checked
    // first, so 0 and negative numbers give null.
    Element* const child =
        index >= 1 && index <= static_cast<long>(children_.size()) ? children_[index - 1].get() : nullptr;
    tell("childByIndex(" + std::to_string(index) + ")",
         child == nullptr ? "null" : child->type_ + " " + inQuotes(child->name_));
    return child;
}

HostElement* Element::parentElement() const
{
    tell("parentElement()", parent_ == nullptr ? "null" : parent_->type_ + " " + inQuotes(parent_->name_));
    return parent_;
}

std::vector<std::vector<std::uint8_t>> const& Element::properties(std::string const& propertyType) const
{
    // Static because the method returns a reference, which must outlive the call.
    static std::vector<std::vector<std::uint8_t>> const none;
    // The installed presets are the application's, on its root element.
    return parent_ == nullptr && propertyType == "sequencePresetName" ? project_.options.presetProperties : none;
}

long Element::countPropertiesByType(std::string const& propertyType) const
{
    long const count = static_cast<long>(properties(propertyType).size());
    tell("countPropertiesByType(" + inQuotes(propertyType) + ")", std::to_string(count));
    return count;
}

std::optional<std::vector<std::uint8_t>> Element::retrieveProperty(std::string const& propertyType, long index) const
{
    auto const& list = properties(propertyType);
    std::optional<std::vector<std::uint8_t>> answer;
    // Same counting from 1 as childByIndex; outside the range the answer stays none.
    if (index >= 1 && index <= static_cast<long>(list.size()))
        answer = list[index - 1];
    tell("retrieveProperty(" + inQuotes(propertyType) + ", " + std::to_string(index) + ")", describe(answer));
    return answer;
}

std::optional<std::vector<std::uint8_t>> Element::retrieveXMLRepresentation(std::string const& format,
                                                                             double version, unsigned flags) const
{
    std::optional<std::vector<std::uint8_t>> answer;
    // Other formats and the root fall through to none. The requested version and flags appear only
    // in the log: the document written carries the project's own version.
    if (format == "xmeml" && node_) {
        // Written afresh from the parsed tree: the element as the project
        // holds it, under a root of the host's own.
        std::string const element = node_->xmlString();
        std::string const text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE xmeml>\n<xmeml version=\"" +
                                 project_.version + "\">" + element + "</xmeml>\n";
        // An element that holds references to the project's own entities
        // has no document of its own (the declarations stay behind): the
        // host answers only documents that parse.
        if (!element.empty() && Foundation::XMLDocument::parse(text))
            answer.emplace(text.begin(), text.end());
    }
    tell("retrieveXMLRepresentation(" + inQuotes(format) + ", " + std::to_string(version) + ", " +
             std::to_string(flags) + ")",
         describe(answer));
    return answer;
}

int Element::exportQuickTimeMovie(std::string const& fileURL, std::optional<std::string> const& presetName,
                                  unsigned flags)
{
    // The configured status is the answer unless the URL does not decode or no movie is set, which
    // give 1 whatever the status. With status 23 and a good URL the answer is 23 and nothing is
    // copied.
    int answer = project_.options.renderStatus;
    std::optional<std::string> const path = pathOfFileURL(fileURL);
    if (!path || !project_.options.renderMovie)
        answer = 1;
    else if (answer == 0) {
        std::error_code error;
        // The overload with an error code turns a failed copy into answer 1 instead of an
        // exception reaching the plug-in. Rendering to the same path again replaces the file.
        std::filesystem::copy_file(*project_.options.renderMovie, *path,
                                   std::filesystem::copy_options::overwrite_existing, error);
        if (error)
            answer = 1;
    }
    char flagText[16];
    std::snprintf(flagText, sizeof flagText, "0x%x", flags);
    tell("exportQuickTimeMovie(" + inQuotes(fileURL) + ", " + (presetName ? inQuotes(*presetName) : "null") + ", " +
             flagText + ")",
         std::to_string(answer));
    return answer;
}

Project::Project(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete, because the unique_ptr must be able to delete it.
Project::~Project() = default;

std::unique_ptr<Project> Project::load(std::string_view text, ProjectOptions options, std::string& error)
{
    // Before the parser makes a tree of it: a value past the bound costs
    // many times its size once parsed.
    std::size_t run = 0;
    bool inTag = false;
    for (char const c : text) {
        // A '>' outside a tag is ordinary text and keeps counting: in <name>A > B</name> the text
        // is one run of 5 bytes, not two shorter ones.
        bool const ends = c == '<' || (c == '>' && inTag);
        if (!ends) {
            ++run;
        } else {
            inTag = c == '<';
            run = 0;
        }
        // Tested at each byte, so the scan stops at the first one past the limit; a run of exactly
        // the limit passes.
        if (run > maximumProjectValueLength) {
            error = "the document holds a value longer than " + std::to_string(maximumProjectValueLength) + " bytes";
            return nullptr;
        }
    }
    auto impl = std::make_unique<Impl>();
    impl->options = std::move(options);
    impl->document = Foundation::XMLDocument::parse(text, &error);
    if (!impl->document)
        return nullptr;
    Foundation::XMLDocument::Node const root = impl->document->rootElement();
    if (root.name() != "xmeml") {
        error = "the document is no xmeml document";
        return nullptr;
    }
    // Only a plain version number goes into the documents the host writes.
    std::string const version = root.attribute("version").value_or("");
    // The version is pasted unescaped into an attribute by retrieveXMLRepresentation, so quotes
    // and markup must not get through. "4.1" is kept; "5 beta" or a missing version becomes "5".
    bool const plain = !version.empty() && version.size() <= 8 &&
                       version.find_first_not_of("0123456789.") == std::string::npos;
    impl->version = plain ? version : "5";
    if (!impl->build(root, impl->root, 1)) {
        error = "the document nests elements deeper than " + std::to_string(maximumProjectDepth) + " levels";
        return nullptr;
    }
    std::vector<HostElement*> all;
    impl->collect(impl->root, all);
    for (HostElement* element : all) {
        // The cast holds because collect adds nothing but Element objects. Names need not be
        // unique: all elements bearing a selected name are selected, while the default is the
        // first match depth first. The root is not in the list, so it can be neither.
        auto* const e = static_cast<Element*>(element);
        for (std::string const& name : impl->options.selected)
            e->selected_ = e->selected_ || e->name_ == name;
        if (impl->defaultElement == nullptr && impl->options.defaultElement == e->name_)
            impl->defaultElement = e;
    }
    // The constructor is private, so make_unique cannot call it.
    return std::unique_ptr<Project>(new Project(std::move(impl)));
}

HostElement* Project::retrieveDefaultElement()
{
    if (impl_->options.log)
        impl_->options.log("retrieveDefaultElement() -> " +
                           (impl_->defaultElement == nullptr
                                ? std::string("null")
                                : impl_->defaultElement->type_ + " " + inQuotes(impl_->defaultElement->name_)));
    return impl_->defaultElement;
}

HostElement* Project::retrieveRootElement()
{
    if (impl_->options.log)
        impl_->options.log("retrieveRootElement() -> root");
    return &impl_->root;
}

std::vector<HostElement*> Project::elements() const
{
    std::vector<HostElement*> all;
    impl_->collect(impl_->root, all);
    return all;
}

// Gives an empty vector when the property list cannot be written.
std::vector<std::uint8_t> archivedPresetName(std::string const& name)
{
    std::optional<Foundation::Data> const data =
        Foundation::PropertyList::toData(Foundation::Value(name), Foundation::PropertyList::Format::Binary);
    return data ? std::vector<std::uint8_t>(data->begin(), data->end()) : std::vector<std::uint8_t>{};
}

std::optional<std::string> pathOfFileURL(std::string const& url)
{
    constexpr std::string_view scheme = "file://";
    // The scheme is matched exactly, in lower case.
    if (url.compare(0, scheme.size(), scheme) != 0)
        return std::nullopt;
    std::string path;
    for (std::size_t i = scheme.size(); i < url.size(); ++i) {
        if (url[i] != '%') {
            path += url[i];
            continue;
        }
        auto const digit = [](char c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            return -1;
        };
        // Both digits must lie inside the URL, so a cut-off "%4" at the end is refused. For "%20"
        // the digits 2 and 0 give 2 * 16 + 0 = 32, a space.
        int const high = i + 2 < url.size() ? digit(url[i + 1]) : -1;
        int const low = i + 2 < url.size() ? digit(url[i + 2]) : -1;
        if (high < 0 || low < 0 || (high == 0 && low == 0))
            return std::nullopt;
        path += static_cast<char>(high * 16 + low);
        // Skips the two digits; the loop's own step passes the '%'.
        i += 2;
    }
    if (path.empty() || path.front() != '/')
        return std::nullopt;
    return path;
}

} // namespace EditorHost
