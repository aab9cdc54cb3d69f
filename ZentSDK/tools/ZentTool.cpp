/*
 * Runs a command-line program over a mounted disc folder: run() parses the arguments, mounts the
 * first operand, hands the volume handle and the second operand to the program's body, then closes
 * the volume. Wrong arguments end in the usage line before the library is called. A failed mount
 * is reported through fail(), which adds the library's last error to the program's own words.
 */
#include "ZentSDK/tools/ZentTool.h"

#include "ZentSDK/API/ZentSDKAPI.h"
#include "ZentSDK/SDKCommon/StringUtils.h"

#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

namespace zenttool {

namespace {

struct Arguments {
    // The mount mode: alias naming unless --canonical; data-item mode with
    // --data-item.
    std::uint32_t mode = 0;
    std::vector<std::string> operands;
};

// The options (--canonical, and --data-item when `dataItem`) anywhere before
// a "--", then exactly `operands` operands; no value for anything else.
std::optional<Arguments> parseArguments(int argc, char** argv, bool dataItem, std::size_t operands)
{
    Arguments arguments;
    bool canonical = false;
    bool items = false;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        std::string_view const argument = argv[i];
        // Only the first "--" is swallowed; after it even "--canonical" is an operand. A lone "-"
        // is an operand too.
        if (options && argument == "--")
            options = false;
        else if (options && argument == "--canonical")
            canonical = true;
        else if (options && dataItem && argument == "--data-item")
            items = true;
        else if (options && argument.size() > 1 && argument.starts_with("-"))
            return std::nullopt;
        else
            arguments.operands.emplace_back(argument);
    }
    if (arguments.operands.size() != operands)
        return std::nullopt;
    arguments.mode =
        (canonical ? _ZENT_NAMING_CANONICAL : _ZENT_NAMING_ARBITRARY) | (items ? _ZENT_DATA_ITEM_MODE_ON : 0u);
    return arguments;
}

} // namespace

std::string lastErrorMessage()
{
    // Asked twice: the first call only yields the size, which counts the terminator, the second
    // fills the buffer. A needed of 6 leaves five characters after the resize, and 0 gives an
    // empty message.
    unsigned int needed = 0;
    _ZENT_GetLastErrorWithMessage(nullptr, 0, &needed);
    std::wstring message(needed, L'\0');
    _ZENT_GetLastErrorWithMessage(message.data(), needed, nullptr);
    message.resize(needed > 0 ? needed - 1 : 0);
    return util::narrow(message);
}

int fail(char const* program, std::string const& what)
{
    std::fprintf(stderr, "%s: %s: %s\n", program, what.c_str(), lastErrorMessage().c_str());
    return Failed;
}

int run(int argc, char** argv, char const* program, char const* usage, bool dataItem,
        std::function<int(std::int32_t volume, std::string const& operand)> const& body)
{
    std::optional<Arguments> const arguments = parseArguments(argc, argv, dataItem, 2);
    if (!arguments) {
        std::fprintf(stderr, "usage: %s %s\n", program, usage);
        return Usage;
    }
    std::string const& disc = arguments->operands[0];
    std::int32_t const volume = _ZENT_CreateVolume(util::widen(disc).c_str(), arguments->mode);
    if (volume == _ZENT_NO_HANDLE)
        return fail(program, disc);
    // The body reports its own failures; its result is passed on unchanged as the exit code.
    int const result = body(volume, arguments->operands[1]);
    _ZENT_CloseVolume(volume);
    return result;
}

} // namespace zenttool
