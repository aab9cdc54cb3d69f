// The import plug-in: one command in the host's import menu that finds the
// project the clips should go into and either brings the converter forward
// with that project as the import target or, with the converter's setting
// "UseImportPluginUI" on, runs its own window over the converter's sources.
#pragma once

#include "HostInterface.h"
#include "PullwayClient.h"
#include "PullwayController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class Pullway : public PRODataInterchange {
public:
    static constexpr char importCommandUserData[] = "kImportCmd";

    struct Environment {
        PullwayController::Environment controller;
        // Whether the converter's setting asks for the plug-in's window.
        std::function<bool()> useImportPluginUI;
    };

    explicit Pullway(Environment environment);
    ~Pullway() override;

    int dataInterchangePlugin(HostRegistration& registrationServices) override;
    int executeCommand(long commandID, HostServices& hostServices, HostElement* defaultElement,
                       std::string const& userData) override;

    // Raises what the command shows as "Import Error".
    void importCommand(HostServices& hostServices, HostElement* defaultElement);

    // The names of the projects under the root, depth first.
    static std::vector<std::string> openProjects(HostElement* root);
    // The project the clips go into: the default element's name when it is
    // a project, else the project it lies in, else the first open one.
    // Raises "Please select a Project to import clips into" when there is
    // no default element's project to take and none is open.
    static std::optional<std::string> projectName(HostElement* defaultElement,
                                                  std::vector<std::string> const& projects);
    // "UseImportPluginUI" of the converter's domain as a number that is
    // yes; no for anything else (the folder: the defaults' own when empty).
    static bool useImportPluginUI(std::string const& folder = {});

    PullwayController& controller() { return *controller_; }

private:
    Environment environment_;
    std::unique_ptr<PullwayController> controller_;
};
