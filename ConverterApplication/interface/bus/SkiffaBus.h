// The skiffa program on the session bus: the name "com.vorn.quel.skiffa",
// the desktop's "org.freedesktop.Application" interface at
// "/com/vorn/quel/skiffa", and, only when SKIFFA_INSPECT=1, the test
// interface "com.vorn.quel.skiffa.Inspector" (Inspector.h). The program's
// own classes are reached through callbacks, so that this layer knows
// nothing of the delegate.
#pragma once

#include "Foundation/Value.h"
#include "Interapp/Bus.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Interapp {
class ExportedObject;
}

namespace SkiffaBus {

struct Callbacks {
    // Activate: the program brought forward (its windows reopened).
    std::function<void()> reopen;
    // Open: the local paths of the file URIs.
    std::function<void(std::vector<std::string> const& paths)> openFiles;
    // ActivateAction "quit": the program asked to terminate. Called after
    // the answer went out.
    std::function<void()> terminate;
    // The Inspector's Trigger: runs the menu item with the tag if its
    // validation enables it, and answers whether it ran; raises when no item
    // has the tag. Unset: Inspector::triggerMenuItem.
    std::function<bool(long tag)> triggerMenuItem;
    // The Inspector's preview calls: PreviewOpen adds the folder as a source
    // and selects its first clip; PreviewState answers what the preview
    // shows; PreviewSeek moves it to a frame; PreviewAction runs one of the
    // movie controller's actions by its name. Unset: they raise.
    struct Preview {
        std::function<void(std::string const& folder)> open;
        std::function<Foundation::Dictionary()> state;
        std::function<void(std::int64_t frame)> seek;
        std::function<void(std::string const& action)> action;
        // FullScreenState: what full-screen playback shows.
        std::function<Foundation::Dictionary()> fullScreenState;
    } preview;
};

inline constexpr char const* busName = "com.vorn.quel.skiffa";
inline constexpr char const* applicationPath = "/com/vorn/quel/skiffa";
inline constexpr char const* inspectorPath = "/com/vorn/quel/skiffa/Inspector";
inline constexpr char const* inspectorInterface = "com.vorn.quel.skiffa.Inspector";

class Services {
public:
    // Takes the name (an instance that cannot logs "Failed to register
    // '%s'; another instance is probably running." and runs on without it)
    // and exports the objects. Call on the main thread after the
    // application object exists.
    explicit Services(Callbacks callbacks, Interapp::Bus bus = Interapp::Bus::session());
    ~Services();
    Services(Services const&) = delete;
    Services& operator=(Services const&) = delete;

    bool ownsName() const;
    bool isInspecting() const;
    // The object at applicationPath, to which the scripting interface adds
    // its own; the connection it is on.
    Interapp::ExportedObject& applicationObject();
    Interapp::Bus const& bus() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

// One program over one catalogue: when another process owns the program's
// name on the bus, the paths (absolute) go to its Open, or without paths
// its Activate brings its window forward, and the answer is yes: this
// process has nothing more to do. A refusal of the running program is
// raised (a Foundation::Exception). No owner: no.
bool handOffToRunningProgram(std::vector<std::string> const& paths, Interapp::Bus bus = Interapp::Bus::session());

// A file URI's local path; raises a Foundation::Exception named
// "InvalidArgs" for any other URI.
std::string localPath(std::string const& uri);

} // namespace SkiffaBus
