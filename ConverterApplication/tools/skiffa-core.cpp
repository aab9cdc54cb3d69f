// skiffa-core: the application core without its interface. One row of the
// command table per subcommand; each takes the arguments after its name and
// answers the process's exit status.
#include "ConverterApplication/SkiffaCore.h"
#include "ConverterApplication/catalogue/LumoCatalogueCommand.h"
#include "ConverterApplication/clips/LumoMetadataCommand.h"
#include "ConverterApplication/tools/SettingsCommands.h"

#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>

namespace {

constexpr char const* Program = "skiffa-core";

enum Status { Succeeded = 0, Failed = 1, Usage = 2 };

int version(std::span<char*> args)
{
    if (!args.empty())
        return Usage;
    std::printf("%s %s\n", Program, SkiffaCore::version().c_str());
    return Succeeded;
}

int catalogue(std::span<char*> args)
{
    return LumoCatalogueCommand::run(args, stdin, stdout, stderr);
}

int meta(std::span<char*> args)
{
    return LumoMetadataCommand::run(args, stdout, stderr);
}

struct Command {
    std::string_view name;
    std::string_view arguments;
    std::string_view summary;
    int (*run)(std::span<char*> args);
};

constexpr Command Commands[] = {
    {"version", "", "print the version of the application core", version},
    {"defaults", "[KEY [VALUE]]", "print the settings, one setting, or set one", SettingsCommands::defaults},
    {"cache", "store UMID FILE | list | purge [--limit BYTES]",
        "store a file as a cached proxy, list the proxies, purge them to the limit", SettingsCommands::cache},
    {"catalogue", "create|check|upgrade FILE",
     "make a catalogue, check one (version, journal, integrity) or upgrade an old one", catalogue},
    {"meta", "FILE", "print the metadata and display properties of an MXF file, M01.XML or clip list", meta},
};

void usage(std::FILE* to)
{
    std::fprintf(to, "usage: %s [--home DIR] COMMAND [ARGUMENTS]\n\n"
        "  --home DIR  HOME and the XDG folders under DIR, not the user's own\n\ncommands:\n", Program);
    for (Command const& command : Commands)
        std::fprintf(to, "  %-10.*s %.*s\n      %.*s\n", int(command.name.size()), command.name.data(),
            int(command.arguments.size()), command.arguments.data(), int(command.summary.size()),
            command.summary.data());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::string_view(argv[1]) == "--home") {
        if (argc < 3 || !SettingsCommands::useHome(argv[2])) {
            std::fprintf(stderr, "%s: --home needs a folder that can be made\n", Program);
            return Usage;
        }
        argv[2] = argv[0];
        argv += 2;
        argc -= 2;
    }
    if (argc < 2) {
        usage(stderr);
        return Usage;
    }
    std::string_view const name = argv[1];
    if (name == "--help" || name == "help") {
        usage(stdout);
        return Succeeded;
    }
    for (Command const& command : Commands) {
        if (command.name != name)
            continue;
        int const status = command.run(std::span<char*>(argv + 2, std::size_t(argc - 2)));
        if (status == Usage)
            std::fprintf(stderr, "usage: %s %.*s %.*s\n", Program, int(command.name.size()), command.name.data(),
                int(command.arguments.size()), command.arguments.data());
        if (std::fflush(stdout) != 0) {
            std::perror(Program);
            return Failed;
        }
        return status;
    }
    std::fprintf(stderr, "%s: unknown command \"%s\"\n", Program, argv[1]);
    usage(stderr);
    return Usage;
}
