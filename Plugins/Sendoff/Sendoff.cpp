/*
 * Registers one export command with the host and, when that command is run, turns the host's
 * selection into a checked item for the export window. The user data string links registration to
 * execution. From there collectItems gathers the candidates, checkedItem parses the first one's
 * XML and refuses unsuitable material with an alert, and installedPresetNames reads the presets
 * the host knows. The results go to the controller, which lives as long as the plug-in and serves
 * one export after another.
 */
#include "Sendoff.h"

#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "Foundation/PropertyList.h"
#include "Foundation/XMLDocument.h"
#include "SendoffSequenceUtils.h"

namespace {

void sendoffCollect(HostElement* element, std::string const& type, std::vector<HostElement*>& into)
{
    if (element == nullptr)
        return;
    // A match does not end the descent, so a selected element nested inside another selected one
    // is collected too, after its parent.
    if (element->type(0) == type && element->isSelected())
        into.push_back(element);
    // Child indices are 1-based and the last is count itself: three children are asked for as 1, 2
    // and 3.
    long const count = element->childCount();
    for (long i = 1; i <= count; ++i)
        sendoffCollect(element->childByIndex(i), type, into);
}

} // namespace

Sendoff::Sendoff(SendoffController::Environment environment)
    : controller_(std::make_unique<SendoffController>(std::move(environment)))
{
}

Sendoff::~Sendoff() = default;

int Sendoff::dataInterchangePlugin(HostRegistration& registrationServices)
{
    // The id received here is dropped, because executeCommand tells commands apart by the user
    // data string and not by number.
    long commandID = 0;
    return registrationServices.registerDataInterchangeCommand(exportCommandUserData, "Vorn Ombra...",
                                                               kHostCommandLocationExport, 2, 0, &commandID);
}

int Sendoff::executeCommand(long, HostServices& hostServices, HostElement* defaultElement, std::string const& userData)
{
    if (userData == exportCommandUserData)
        exportCommand(hostServices, defaultElement);
    return 0;
}

void Sendoff::showAlertWithTitle(std::string const& title, std::string const& message)
{
    LumoAlertUtilities::alertWithTitle(title, message);
}

std::vector<HostElement*> Sendoff::collectItems(HostElement* element)
{
    std::vector<HostElement*> items;
    // Two full walks put clips ahead of sequences. As exportCommand takes only the front item, a
    // selected clip wins over a selected sequence, wherever each lies in the tree.
    sendoffCollect(element, "clip", items);
    sendoffCollect(element, "sequence", items);
    if (items.empty() && element != nullptr) {
        std::string const type = element->type(0);
        if (type == "clip" || type == "sequence")
            items.push_back(element);
    }
    return items;
}

std::vector<std::string> Sendoff::installedPresetNames(HostServices& hostServices)
{
    std::vector<std::string> names;
    HostElement* const root = hostServices.retrieveRootElement();
    if (root == nullptr)
        return names;
    long const count = root->countPropertiesByType("sequencePresetName");
    for (long i = 1; i <= count; ++i) {
        std::optional<std::vector<std::uint8_t>> const bytes = root->retrieveProperty("sequencePresetName", i);
        // A property without bytes and one whose bytes do not decode both end as an empty value,
        // so the single test below covers either case.
        std::optional<Foundation::Value> const name = bytes ? Foundation::PropertyList::fromData(*bytes) : std::nullopt;
        if (name && name->is<std::string>())
            names.push_back(name->as<std::string>());
    }
    return names;
}

std::optional<SendoffItem> Sendoff::checkedItem(HostElement& element)
{
    enum class Refusal { None, NoMedia, Stereo, Short } refusal = Refusal::None;
    SendoffItem item;
    try {
        std::optional<std::vector<std::uint8_t>> const data = element.retrieveXMLRepresentation("xmeml", 1.0, 0);
        if (!data)
            return std::nullopt;
        std::string error;
        std::shared_ptr<Foundation::XMLDocument const> const xml = Foundation::XMLDocument::parse(
            std::string_view(reinterpret_cast<char const*>(data->data()), data->size()), &error);
        if (!xml) {
            showAlertWithTitle("Export Failed", error);
            return std::nullopt;
        }
        item.element = &element;
        item.name = element.name();
        item.xml = xml;
        // The first failed check decides the one alert shown: an item that has no media and is
        // also too short is reported as "No Media" only.
        if (!SendoffSequenceUtils::hasMedia(*xml))
            refusal = Refusal::NoMedia;
        else if (SendoffSequenceUtils::hasStereoChannels(*xml))
            refusal = Refusal::Stereo;
        else if (!SendoffSequenceUtils::lastsLongEnough(*xml))
            refusal = Refusal::Short;
    } catch (std::exception const& failure) {
        // Exceptions from the host call, the parsing or the checks end here as an alert, so the
        // command itself simply finds no item.
        showAlertWithTitle("Export Failed", failure.what());
        return std::nullopt;
    }
    // item.xml can be dereferenced here, since the paths above that leave it null have already
    // returned.
    bool const clip = SendoffSequenceUtils::isClip(*item.xml);
    switch (refusal) {
    case Refusal::None:
        return item;
    case Refusal::NoMedia:
        showAlertWithTitle("No Media", clip ? "The selected clip contains no media"
                                            : "The selected sequence contains no media");
        break;
    case Refusal::Stereo:
        showAlertWithTitle("Unsupported Audio Output",
                           clip ? "The clip has stereo audio channels. It is only possible to export clips with mono "
                                  "audio channels.\n"
                                : "The selected sequence has stereo audio outputs.\n\nYou must set these to Dual Mono "
                                  "in the Audio Outputs tab of the Sequence Settings dialog before exporting to "
                                  "Ombra.\n");
        break;
    case Refusal::Short:
        showAlertWithTitle("Selection too short",
                           "You can only export clips or sequences with durations of 2 seconds or more");
        break;
    }
    return std::nullopt;
}

void Sendoff::exportCommand(HostServices& hostServices, HostElement* defaultElement)
{
    // A null defaultElement gives an empty list and so ends in the same alert as an empty
    // selection.
    std::vector<HostElement*> const selected = collectItems(defaultElement);
    if (selected.empty()) {
        showAlertWithTitle("No Selected Clips or Sequences", "You have not selected a clip or sequence to export.");
        return;
    }
    // Only the first item is exported.
    std::optional<SendoffItem> item = checkedItem(*selected.front());
    if (!item)
        return;
    std::vector<SendoffItem> items;
    // The item holds the address of the host's element, which must therefore stay alive until
    // presentWithSequences returns.
    items.push_back(std::move(*item));
    controller_->presentWithSequences(std::move(items), installedPresetNames(hostServices));
}
