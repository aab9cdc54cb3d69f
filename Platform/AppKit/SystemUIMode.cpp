#include "Platform/AppKit/SystemUIMode.h"

namespace AppKit {
namespace {

struct SystemUIModeState {
    SystemUIMode::Mode mode = SystemUIMode::normal;
    std::function<void(SystemUIMode::Mode)> observer;
};

// The interface's modes are set on the main thread only.
SystemUIModeState& systemUIModeState()
{
    static SystemUIModeState state;
    return state;
}

} // namespace

void SystemUIMode::setMode(Mode mode)
{
    systemUIModeState().mode = mode;
    if (std::function<void(Mode)> const observer = systemUIModeState().observer)
        observer(mode);
}

SystemUIMode::Mode SystemUIMode::mode()
{
    return systemUIModeState().mode;
}

void SystemUIMode::setObserver(std::function<void(Mode)> observer)
{
    systemUIModeState().observer = std::move(observer);
}

} // namespace AppKit
