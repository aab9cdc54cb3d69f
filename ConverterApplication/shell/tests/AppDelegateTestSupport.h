// What the delegate's test files share: work items that run until the test
// lets them go, and the media folders made by skiffa-fixtures.
#pragma once

#include "ConverterApplication/TestSupport/Programs.h"
#include "ConverterApplication/core/media/tasks/LumoWorkItem.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>

#include <unistd.h>

// A work item that runs until the test lets it go, cancelled or not.
struct AppDelegateGate {
    std::promise<void> opened;
    std::shared_future<void> open = opened.get_future().share();
    std::atomic<int> started{0};
    void release() { opened.set_value(); }
};

class AppDelegateGatedItem : public LumoWorkItem {
public:
    explicit AppDelegateGatedItem(std::shared_ptr<AppDelegateGate> gate) : gate_(std::move(gate)) {}
    void perform() override
    {
        ++gate_->started;
        gate_->open.wait_for(std::chrono::seconds(30));
    }

private:
    std::shared_ptr<AppDelegateGate> gate_;
};

// Stands for a full-resolution import, which the delegate knows by name.
class AppDelegateImportItem : public AppDelegateGatedItem {
    LUMO_WORK_ITEM_CLASS(LumoFullResConversionWorkItem, LumoWorkItem)

public:
    using AppDelegateGatedItem::AppDelegateGatedItem;
};

// Made once with skiffa-fixtures into the build tree's fixtures, kept there
// for every later run (made beside and renamed, as parallel runs may race).
inline std::string appDelegateFixture(std::string const& kind)
{
    std::string const folder = std::string(SKIFFA_DELEGATE_FIXTURES) + "/" + kind;
    if (std::filesystem::is_directory(folder))
        return folder;
    std::filesystem::create_directories(SKIFFA_DELEGATE_FIXTURES);
    std::string const making = folder + ".making-" + std::to_string(::getpid());
    std::filesystem::remove_all(making);
    TestSupport::ProgramResult const result = TestSupport::runProgram({SKIFFA_FIXTURES, kind, making});
    if (result.status != 0)
        throw std::runtime_error("skiffa-fixtures " + kind + ": " + result.errors);
    std::error_code taken;
    std::filesystem::rename(making, folder, taken);
    if (taken)
        std::filesystem::remove_all(making);
    return folder;
}
