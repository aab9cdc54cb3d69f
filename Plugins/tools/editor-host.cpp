// editor-host: the editing application's stand-in. Loads one plug-in,
// registers it, opens a project document, and runs one of its commands on
// the project's elements (or lists the commands), telling every host call
// on standard error. It renders by copying a given movie. A dialog script
// answers the plug-in's own modal windows.
#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "HostProject.h"
#include "PluginHost.h"
#ifdef EDITOR_HOST_TEST_HOOKS
#include "Devices/Volumes.h"
#endif

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

void tell(std::string const& line)
{
    std::fprintf(stderr, "host: %s\n", line.c_str());
}

int usage(std::string const& problem)
{
    std::fprintf(stderr,
                 "editor-host: %s\n"
                 "usage: editor-host --plugin DIR --project FILE.xml [--default NAME] [--select NAME]...\n"
                 "  [--preset-name NAME]... [--broken-preset] [--render MOVIE] [--render-status N]\n"
                 "  [--answers LIST] [--dialog-script STEPS] [--command USERDATA]\n",
                 problem.c_str());
    return 2;
}

// Alerts answered with the given button titles in turn; the default button
// once they are used up or when the alert has no such button.
class ScriptedPresenter : public LumoAlertPresenter {
public:
    explicit ScriptedPresenter(std::vector<std::string> answers) : answers_(std::move(answers)) {}
    int runModal(LumoAlertLayout const& layout) override
    {
        std::string const answer = next_ < answers_.size() ? answers_[next_++] : layout.defaultButton;
        int result = LumoAlertDefaultReturn;
        if (answer == layout.alternateButton && !answer.empty())
            result = LumoAlertAlternateReturn;
        else if (answer == layout.otherButton && !answer.empty())
            result = LumoAlertOtherReturn;
        tell("alert(\"" + layout.messageText + "\", \"" + layout.informativeText + "\", [\"" + layout.defaultButton +
             "\", \"" + layout.alternateButton + "\", \"" + layout.otherButton + "\"]) -> " + std::to_string(result));
        return result;
    }

private:
    std::vector<std::string> answers_;
    std::size_t next_ = 0;
};

std::vector<std::string> split(std::string const& list, char separator = ',')
{
    std::vector<std::string> items;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, separator);)
        items.push_back(item);
    return items;
}

// Answers the plug-in's modal windows (other than alerts) step by step, as
// a person would: "NAME=TEXT" chooses the item titled TEXT of the combo box
// NAME, or types TEXT into the field NAME, or ("on", "off") sets the check
// box NAME; "NAME" clicks the button NAME. Steps are ";"-separated, one a
// turn of the event loop while a window is up. A step whose widget the
// window lacks, or a window still up ten seconds after the last step, is
// told and the window rejected, so that a run never waits for a person.
class DialogScript : public QObject {
public:
    explicit DialogScript(std::vector<std::string> steps) : steps_(std::move(steps))
    {
        timer_.setInterval(50);
        connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
        timer_.start();
    }

private:
    void tick()
    {
        auto* const dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || qobject_cast<QMessageBox*>(dialog) != nullptr || !dialog->isVisible()) {
            idle_.invalidate();
            return;
        }
        if (next_ >= steps_.size()) {
            if (!idle_.isValid())
                idle_.start();
            else if (idle_.elapsed() > 10000) {
                tell("dialog " + dialog->objectName().toStdString() + ": no step left, rejected");
                dialog->reject();
            }
            return;
        }
        std::string const step = steps_[next_++];
        std::size_t const equals = step.find('=');
        std::string const name = step.substr(0, equals);
        std::optional<std::string> const value =
            equals == std::string::npos ? std::nullopt : std::optional<std::string>(step.substr(equals + 1));
        QWidget* const widget = dialog->findChild<QWidget*>(QString::fromStdString(name));
        bool done = false;
        if (auto* const box = qobject_cast<QComboBox*>(widget); box != nullptr && value) {
            int const index = box->findText(QString::fromStdString(*value));
            if (index >= 0) {
                box->setCurrentIndex(index);
                emit box->activated(index);
                done = true;
            }
        } else if (auto* const field = qobject_cast<QLineEdit*>(widget); field != nullptr && value) {
            field->setText(QString::fromStdString(*value));
            emit field->textEdited(field->text());
            emit field->editingFinished();
            done = true;
        } else if (auto* const button = qobject_cast<QAbstractButton*>(widget); button != nullptr) {
            if (!value)
                button->click();
            else if (button->isCheckable() && (*value == "on" || *value == "off"))
                button->setChecked(*value == "on");
            done = !value || button->isCheckable();
        }
        std::string const shown = widget == nullptr ? std::string() : describe(widget);
        tell("dialog " + dialog->objectName().toStdString() + ": " + step + " -> " +
             (done ? "done" + shown : widget == nullptr ? "no such widget" : "not done" + shown));
        if (!done)
            dialog->reject();
    }

    // The choice a combo box shows after the step.
    static std::string describe(QWidget* widget)
    {
        if (auto* const box = qobject_cast<QComboBox*>(widget))
            return " (\"" + box->currentText().toStdString() + "\")";
        return {};
    }

    std::vector<std::string> steps_;
    std::size_t next_ = 0;
    QTimer timer_;
    QElapsedTimer idle_;
};

} // namespace

int main(int argc, char** argv)
{
    std::string pluginFolder, projectFile;
    std::optional<std::string> command;
    std::vector<std::string> answers;
    std::vector<std::string> dialogSteps;
    EditorHost::ProjectOptions options;
    options.log = tell;
    for (int i = 1; i < argc; ++i) {
        std::string const option = argv[i];
        if (option == "--broken-preset") {
            options.presetProperties.push_back({'n', 'o', 't', ' ', 'a', ' ', 'l', 'i', 's', 't'});
            continue;
        }
        if (i + 1 >= argc)
            return usage(option + " needs a value");
        std::string const value = argv[++i];
        if (option == "--plugin")
            pluginFolder = value;
        else if (option == "--project")
            projectFile = value;
        else if (option == "--default")
            options.defaultElement = value;
        else if (option == "--select")
            options.selected.push_back(value);
        else if (option == "--preset-name")
            options.presetProperties.push_back(EditorHost::archivedPresetName(value));
        else if (option == "--render")
            options.renderMovie = value;
        else if (option == "--render-status") {
            try {
                options.renderStatus = std::stoi(value);
            } catch (std::exception const&) {
                return usage("--render-status takes a number");
            }
        } else if (option == "--answers")
            answers = split(value);
        else if (option == "--dialog-script")
            dialogSteps = split(value, ';');
        else if (option == "--command")
            command = value;
        else
            return usage("unknown option " + option);
    }
    if (pluginFolder.empty() || projectFile.empty())
        return usage("--plugin and --project are needed");

#ifdef EDITOR_HOST_TEST_HOOKS
    // A fixture tree (FakeMounts') in place of /proc and /sys, so that tests
    // show the plug-ins test folders as mounted discs.
    if (char const* root = std::getenv("EDITOR_HOST_SYSTEM_ROOT"))
        Devices::setSystemRoots({std::string(root) + "/proc", std::string(root) + "/sys", "/run"});
#endif
    // Plug-ins open windows of their own. Qt sees none of the host's
    // options: it would read --plugin as one of its own.
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    LumoAlertUtilities::setPresenter(std::make_shared<ScriptedPresenter>(answers));
    DialogScript const script(dialogSteps);

    std::string error;
    std::unique_ptr<PRODataInterchange> plugin = EditorHost::loadPlugin(pluginFolder, error);
    if (!plugin) {
        std::fprintf(stderr, "editor-host: %s\n", error.c_str());
        return 2;
    }
    EditorHost::CommandRegistry registry(tell);
    if (int const status = plugin->dataInterchangePlugin(registry); status != 0) {
        std::fprintf(stderr, "editor-host: the plug-in refused to register (%d)\n", status);
        return 2;
    }

    std::ifstream in(projectFile, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "editor-host: cannot read %s\n", projectFile.c_str());
        return 2;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::unique_ptr<EditorHost::Project> project = EditorHost::Project::load(text, std::move(options), error);
    if (!project) {
        std::fprintf(stderr, "editor-host: %s: %s\n", projectFile.c_str(), error.c_str());
        return 2;
    }

    if (!command) {
        std::fputs(registry.menus().c_str(), stdout);
        return 0;
    }
    EditorHost::CommandRegistry::Command const* chosen = registry.commandWithUserData(*command);
    if (chosen == nullptr)
        return usage("the plug-in has no command \"" + *command + "\"");
    HostElement* const defaultElement = project->retrieveDefaultElement();
    int const status = plugin->executeCommand(chosen->commandID, *project, defaultElement, chosen->userData);
    tell("executeCommand(" + std::to_string(chosen->commandID) + ", \"" + chosen->userData + "\") -> " +
         std::to_string(status));
    return status < 0 || status > 255 ? 1 : status;
}
