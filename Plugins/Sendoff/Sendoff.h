// The export plug-in: one command in the host's export menu that takes the
// first selected clip or sequence, checks that it can become a disc clip,
// and runs the export window over it.
#pragma once

#include "HostInterface.h"
#include "SendoffController.h"

#include <memory>
#include <string>
#include <vector>

class Sendoff : public PRODataInterchange {
public:
    static constexpr char exportCommandUserData[] = "kExportCmd";

    explicit Sendoff(SendoffController::Environment environment);
    ~Sendoff() override;

    int dataInterchangePlugin(HostRegistration& registrationServices) override;
    int executeCommand(long commandID, HostServices& hostServices, HostElement* defaultElement,
                       std::string const& userData) override;

    void exportCommand(HostServices& hostServices, HostElement* defaultElement);
    static void showAlertWithTitle(std::string const& title, std::string const& message);

    // The selected clips, then the selected sequences, depth first from the
    // element; the element itself when none is selected and it is a clip or
    // a sequence.
    static std::vector<HostElement*> collectItems(HostElement* element);
    // The root element's preset names; properties that do not unarchive
    // to a string are skipped.
    static std::vector<std::string> installedPresetNames(HostServices& hostServices);
    // The item of the element when it passes the checks; none after the
    // alert that says why (or silently when the host gives no document).
    static std::optional<SendoffItem> checkedItem(HostElement& element);

    SendoffController& controller() { return *controller_; }

private:
    std::unique_ptr<SendoffController> controller_;
};
