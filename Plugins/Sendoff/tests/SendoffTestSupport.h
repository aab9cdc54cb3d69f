// What the export plug-in's tests share: interchange documents of a clip
// and of a sequence with the values a case varies, a scene of folders with
// the controller's environment recording what it does, and the alerts
// recorded.
#pragma once

#include "ConverterApplication/TestSupport/Programs.h"
#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "Foundation/XMLDocument.h"
#include "SendoffController.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace sendoff_test {

inline std::shared_ptr<Foundation::XMLDocument const> parsed(std::string const& text)
{
    std::string error;
    std::shared_ptr<Foundation::XMLDocument const> document = Foundation::XMLDocument::parse(text, &error);
    if (!document)
        throw std::runtime_error("fixture does not parse: " + error);
    return document;
}

// A clip of 4 s at 25 with a video track and two sound tracks of
// `trackCount` channels each.
inline std::string clipDocument(std::string const& name, std::string const& anamorphic, int trackCount, int depth,
                                int rate, std::string const& inOut, std::string const& url)
{
    std::string const track = "<track><clipitem><name>" + name + "</name><file><media><audio><trackcount>" +
                              std::to_string(trackCount) + "</trackcount><samplecharacteristics><depth>" +
                              std::to_string(depth) + "</depth></samplecharacteristics><rate><timebase>" +
                              std::to_string(rate) + "</timebase></rate></audio></media></file></clipitem></track>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xmeml version=\"5\"><clip id=\"c1\"><name>" + name +
           "</name><duration>100</duration><rate><timebase>25</timebase></rate>" + inOut +
           "<media><video><track><clipitem><name>" + name + "</name><anamorphic>" + anamorphic +
           "</anamorphic><file><pathurl>" + url + "</pathurl></file></clipitem></track></video><audio>" + track +
           track + "</audio></media></clip></xmeml>\n";
}

// A sequence of 4 s at 25 with an audio output group per count given.
inline std::string sequenceDocument(std::string const& name, std::string const& codec, std::string const& anamorphic,
                                    std::vector<int> const& groups, int depth, int rate, std::string const& inOut)
{
    std::string outputs;
    for (std::size_t i = 0; i < groups.size(); ++i)
        outputs += "<group><index>" + std::to_string(i + 1) + "</index><numchannels>" + std::to_string(groups[i]) +
                   "</numchannels></group>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xmeml version=\"5\"><sequence id=\"s1\"><name>" + name +
           "</name><duration>100</duration><rate><timebase>25</timebase></rate>" + inOut +
           "<media><video><format><samplecharacteristics><anamorphic>" + anamorphic +
           "</anamorphic><codec><appspecificdata><data><qtcodec><codectypecode>" + codec +
           "</codectypecode></qtcodec></data></appspecificdata></codec></samplecharacteristics></format>"
           "<track><clipitem id=\"i1\"><name>" + name + "</name></clipitem></track></video><audio><format>"
           "<samplecharacteristics><depth>" + std::to_string(depth) + "</depth><samplerate>" +
           std::to_string(rate) + "</samplerate></samplecharacteristics></format><outputs>" + outputs +
           "</outputs><track><clipitem id=\"i2\"><name>" + name + "</name></clipitem></track></audio></media>"
           "</sequence></xmeml>\n";
}

// Every alert shown while it lives, as "title: message", answered with its
// default button.
class SendoffAlerts : public LumoAlertPresenter {
public:
    SendoffAlerts() : installed_(std::shared_ptr<LumoAlertPresenter>(this, [](LumoAlertPresenter*) {}))
    {
        LumoAlertUtilities::setPresenter(installed_);
    }
    ~SendoffAlerts() override { LumoAlertUtilities::setPresenter(nullptr); }
    SendoffAlerts(SendoffAlerts const&) = delete;
    SendoffAlerts& operator=(SendoffAlerts const&) = delete;

    int runModal(LumoAlertLayout const& layout) override
    {
        texts_.push_back(layout.messageText + ": " + layout.informativeText);
        return LumoAlertDefaultReturn;
    }
    std::vector<std::string> const& texts() const { return texts_; }
    void clear() { texts_.clear(); }

private:
    std::shared_ptr<LumoAlertPresenter> installed_;
    std::vector<std::string> texts_;
};

// A fresh folder with the converter's settings, the render folder and a
// local folder in it; the environment records the server's calls in `log`
// and runs `window` as the window's run.
struct SendoffScene {
    std::string root = TestSupport::makeTemporaryFolder("sendoff-");
    std::string config = root + "/config";
    std::string intermediate = root + "/cache/Vorn Skiffa";
    std::string local = root + "/local";
    std::vector<std::string> log;
    // The server refuses what it is handed (it showed the alert).
    bool serverRefuses = false;
    int windowRuns = 0;
    std::function<void(SendoffController&)> window;
    double now = 758374512.123456;
    std::string presetsPath = SENDOFF_PRESETS;

    SendoffScene()
    {
        std::filesystem::create_directories(config);
        std::filesystem::create_directories(local);
    }
    ~SendoffScene()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    SendoffScene(SendoffScene const&) = delete;
    SendoffScene& operator=(SendoffScene const&) = delete;

    std::string write(std::string const& name, std::string const& text) const
    {
        std::string const path = root + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    SendoffController::Environment environment()
    {
        SendoffController::Environment environment;
        environment.defaultsFolder = config;
        environment.now = [this] { return now; };
        environment.presets = [this] { return SendoffPresets::load(presetsPath); };
        environment.connect = [this] {
            log.push_back("connect");
            return true;
        };
        environment.exportMovie = [this](std::string const& movie, std::string const& directory,
                                         std::optional<std::string> const& name,
                                         std::optional<std::string> const& frontPanel, bool custom, bool anamorphic) {
            log.push_back("export " + movie + " to " + directory + " as " + name.value_or("(none)") + " panel " +
                          frontPanel.value_or("(none)") + (custom ? " custom" : "") +
                          (anamorphic ? " anamorphic" : ""));
            return !serverRefuses;
        };
        environment.runWindow = [this](SendoffController& controller) {
            ++windowRuns;
            if (window)
                window(controller);
        };
        environment.stopWindow = [this] { log.push_back("window stopped"); };
        return environment;
    }
};

} // namespace sendoff_test
