// skiffa-core: the application core without its interface. One row of the
// command table per subcommand; each takes the arguments after its name and
// answers the process's exit status.
#include "ConverterApplication/SkiffaCore.h"
#include "ConverterApplication/catalogue/LumoCatalogueCommand.h"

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

struct Command {
    std::string_view name;
    std::string_view arguments;
    std::string_view summary;
    int (*run)(std::span<char*> args);
};

constexpr Command Commands[] = {
    {"version", "", "print the version of the application core", version},
    {"catalogue", "create|check|upgrade FILE",
     "make a catalogue, check one (version, journal, integrity) or upgrade an old one", catalogue},
};

void usage(std::FILE* to)
{
    std::fprintf(to, "usage: %s COMMAND [ARGUMENTS]\n\ncommands:\n", Program);
    for (Command const& command : Commands)
        std::fprintf(to, "  %-10.*s %.*s\n      %.*s\n", int(command.name.size()), command.name.data(),
            int(command.arguments.size()), command.arguments.data(), int(command.summary.size()),
            command.summary.data());
}

} // namespace

int main(int argc, char** argv)
{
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
