/*
 * Registers one import command with the host and, when it is run, works out which project the
 * clips belong in. executeCommand is the host's entry: it passes the matching command to
 * importCommand and turns what that raises into an alert. importCommand hands the project's name
 * to the controller, then either opens the controller's window or connects a short-lived client
 * and asks the converter to come forward with the project list and name.
 */
#include "Pullway.h"

#include "Foundation/Exception.h"
#include "Foundation/UserDefaults.h"
#include "PullwayRecords.h"

namespace {

// Appends a project before the projects nested in it, so the list is in depth-first order, and
// skips null children.
void pullwayCollectProjects(HostElement* element, std::vector<std::string>& into, int depth)
{
    // The host's tree is bounded; a tree of another host is not trusted to be.
    if (element == nullptr || depth > 256)
        return;
    if (element->type(0) == "project")
        into.push_back(element->name());
    long const count = element->childCount();
    for (long i = 1; i <= count; ++i)
        pullwayCollectProjects(element->childByIndex(i), into, depth + 1);
}

std::string pullwayDescription(std::exception const& failure)
{
    if (auto const* named = dynamic_cast<Foundation::Exception const*>(&failure))
        return named->reason();
    return failure.what();
}

} // namespace

// environment_ is declared before controller_ and so is filled first; the controller gets a copy
// of its part, and environment_ stays usable for importCommand.
Pullway::Pullway(Environment environment)
    : environment_(std::move(environment)),
      controller_(std::make_unique<PullwayController>(environment_.controller))
{
}

Pullway::~Pullway() = default;

int Pullway::dataInterchangePlugin(HostRegistration& registrationServices)
{
    // The id is not kept, because executeCommand recognises the command by its user data.
    long commandID = 0;
    return registrationServices.registerDataInterchangeCommand(importCommandUserData, "Vorn Ombra...",
                                                               kHostCommandLocationImport, 0, 0, &commandID);
}

int Pullway::executeCommand(long, HostServices& hostServices, HostElement* defaultElement, std::string const& userData)
{
    if (userData != importCommandUserData)
        return 0;
    try {
        importCommand(hostServices, defaultElement);
    } catch (std::exception const& failure) {
        environment_.controller.alert("Import Error", pullwayDescription(failure));
    }
    return 0;
}

std::vector<std::string> Pullway::openProjects(HostElement* root)
{
    std::vector<std::string> projects;
    if (root == nullptr)
        return projects;
    long const count = root->childCount();
    // The root itself is not tested, only what lies below it; its children start at depth 1.
    for (long i = 1; i <= count; ++i)
        pullwayCollectProjects(root->childByIndex(i), projects, 1);
    return projects;
}

std::optional<std::string> Pullway::projectName(HostElement* defaultElement, std::vector<std::string> const& projects)
{
    if (defaultElement == nullptr) {
        if (projects.empty())
            Foundation::throwString("Please select a Project to import clips into");
        return projects.front();
    }
    if (defaultElement->type(0) == "project")
        return defaultElement->name();
    if (projects.empty())
        Foundation::throwString("Please select a Project to import clips into");
    int steps = 0;
    // Climbs from the element towards the root, so the nearest enclosing project wins: a clip in a
    // bin in a project is resolved on the second parent. The step limit ends the climb even if the
    // parent links form a loop.
    for (HostElement* up = defaultElement->parentElement(); up != nullptr && steps < 256;
         up = up->parentElement(), ++steps)
        if (up->type(0) == "project")
            return up->name();
    return projects.front();
}

bool Pullway::useImportPluginUI(std::string const& folder)
{
    Foundation::UserDefaults const defaults("com.vorn.quel.skiffa", folder);
    Foundation::Dictionary const domain = defaults.persistentDomain();
    Foundation::Value const& value = Foundation::valueForKey(domain, "UseImportPluginUI");
    // A number only: a string "YES" is no setting of the converter's.
    if (value.is<std::string>())
        return false;
    return PullwayRecord::booleanValue(value).value_or(false);
}

void Pullway::importCommand(HostServices& hostServices, HostElement* defaultElement)
{
    std::vector<std::string> const projects = openProjects(hostServices.retrieveRootElement());
    std::optional<std::string> const name = projectName(defaultElement, projects);
    // Set before the choice below, since the window uses the name in its title and as the target
    // of a conversion.
    controller_->setProjectName(name);
    if (environment_.useImportPluginUI && environment_.useImportPluginUI()) {
        controller_->present();
        return;
    }
    auto const alert = environment_.controller.alert;
    try {
        // projectName can return an empty string when the project's own name is empty, so that is
        // refused too.
        if (!name || name->empty())
            throw Foundation::Exception("No Project", "Please select a project to import the clips into");
        std::unique_ptr<PullwayClient> const client = environment_.controller.makeClient();
        if (!client->connect(nullptr))
            throw Foundation::Exception("Failed to Connect",
                                        "It wasn't possible to connect to the Vorn Skiffa application");
        if (client->version() != PullwayClient::supportedVersion)
            throw Foundation::Exception("Communications Error", "The protocol implemented by the currently running "
                                                                "version of Vorn Skiffa is not supported by this plugin");
        client->activate(projects, name);
    } catch (Foundation::Exception const& failure) {
        // Caught before std::exception so that the exception's own name becomes the alert's title.
        alert(failure.name(), failure.reason());
    } catch (std::exception const& failure) {
        alert("Error", failure.what());
    }
}
