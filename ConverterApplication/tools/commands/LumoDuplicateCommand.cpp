/*
 * Checks a folder, wraps it in a source and runs a duplication work item on it to the end,
 * printing progress as notifications arrive.
 */
#include "ConverterApplication/tools/commands/LumoDuplicateCommand.h"

#include "ConverterApplication/core/media/sources/MXFFileSource.h"
#include "ConverterApplication/core/media/tasks/LumoConversionWorker.h"
#include "ConverterApplication/core/media/tasks/LumoSourceWorkItems.h"
#include "ConverterApplication/tools/commands/LumoWorkItemCommand.h"
#include "Foundation/NotificationCenter.h"

#include <filesystem>

namespace LumoDuplicateCommand {

int duplicate(std::span<char*> args, std::FILE* out, std::FILE* err)
{
    if (args.size() != 2)
        return 2;
    std::error_code error;
    // A relative path is resolved against the current directory.
    std::filesystem::path const folder = std::filesystem::absolute(args[0], error).lexically_normal();
    if (error || !std::filesystem::is_directory(folder, error)) {
        std::fprintf(err, "skiffa-core: %s: not a folder\n", args[0]);
        return 1;
    }
    std::string path = folder.string();
    // Normalising keeps a trailing slash, and filename() would then be empty: "/v/card/" becomes
    // "/v/card", named "card". The size test keeps the root "/" whole.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    auto const source = std::make_shared<MXFFileSource>(std::filesystem::path(path).filename().string(), path);
    auto const item = std::make_shared<LumoDuplicateSourceWorkItem>(source, args[1]);

    // Registered before the run starts and limited to this item's notifications.
    auto const observation = Foundation::NotificationCenter::defaultCenter().addObserver(
        kLumoConversionWorkerWorkItemProgress, item.get(), [&](Foundation::Notification const&) {
            std::fprintf(out, "progress %d\n", int(item->progress()));
            // Flushed so that a reader on a pipe sees each step at once.
            std::fflush(out);
        });
    bool const interrupted = LumoWorkItemCommand::runUntilFinished(*source, item, false);
    // Tested before cancellation, so a failed item reports its reason even if it also counts as
    // cancelled.
    if (std::optional<Foundation::Exception> const failure = item->exception()) {
        std::fprintf(err, "skiffa-core: %s\n", failure->what());
        return 1;
    }
    if (interrupted || item->cancelled()) {
        std::fprintf(err, "skiffa-core: duplication cancelled\n");
        return 1;
    }
    return 0;
}

} // namespace LumoDuplicateCommand
