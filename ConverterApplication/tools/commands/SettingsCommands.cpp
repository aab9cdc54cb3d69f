/*
 * Reads and writes settings and manages the cached proxies from the command line, printing
 * tab-separated lines to standard output and failures to standard error. Arguments are text, so a
 * setting's declared kind decides how its value is parsed, and a stored value's own type decides
 * how it is printed. Both commands work on the shared defaults, and the cache command builds its
 * cache object from them after checking that the cache is enabled. Each command returns its exit
 * status.
 */
#include "ConverterApplication/tools/commands/SettingsCommands.h"

#include "ConverterApplication/core/store/cache/LumoPersistentCacheImpl.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string_view>

namespace fs = std::filesystem;
using Foundation::Value;

namespace {

enum Status { Succeeded = 0, Failed = 1, Usage = 2 };

// Gives one line's worth of a value: scalars in full, data and arrays only as a size, null as an
// empty string and anything else as "{...}". An array of three prints as "(3 items)".
std::string text(Value const& value)
{
    if (value.is<bool>())
        return value.as<bool>() ? "YES" : "NO";
    if (value.is<std::int64_t>())
        return std::to_string(value.as<std::int64_t>());
    if (value.is<double>()) {
        char figures[64];
        // Without a precision, to_chars writes the shortest digits that read back as the same
        // double, whatever the locale: 0.1 stays "0.1".
        auto const [end, error] = std::to_chars(figures, figures + sizeof figures, value.as<double>());
        return error == std::errc() ? std::string(figures, end) : std::string();
    }
    if (value.is<std::string>())
        return value.as<std::string>();
    if (value.is<Foundation::Data>())
        // Built by appending: g++ 12 warns falsely (-Wrestrict) on a literal
        // put before a temporary string.
        return std::string("<").append(std::to_string(value.as<Foundation::Data>().size())).append(" bytes>");
    if (value.is<Foundation::Array>())
        return std::string("(").append(std::to_string(value.as<Foundation::Array>().size())).append(" items)");
    return value.isNull() ? "" : "{...}";
}

// Accepts the text only when all of it is a number in the type's range. "12" gives 12, while
// "12x", " 12", "+12" and an empty text give nothing, as does "-1" for an unsigned type.
template <class Number>
std::optional<Number> number(std::string_view text)
{
    Number parsed{};
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return parsed;
}

// Turns an argument into a value of the key's kind, or nothing when it does not fit. Bool
// spellings are matched exactly, so "Yes" is refused.
std::optional<Value> parsed(LumoDefaults::Kind kind, std::string const& given)
{
    switch (kind) {
    case LumoDefaults::Kind::Bool:
        for (char const* yes : {"YES", "yes", "true", "1"})
            if (given == yes)
                return Value(true);
        for (char const* no : {"NO", "no", "false", "0"})
            if (given == no)
                return Value(false);
        return std::nullopt;
    case LumoDefaults::Kind::Integer:
        if (std::optional<std::int64_t> const value = number<std::int64_t>(given))
            return Value(*value);
        return std::nullopt;
    case LumoDefaults::Kind::Real:
        if (std::optional<double> const value = number<double>(given))
            return Value(*value);
        return std::nullopt;
    case LumoDefaults::Kind::String:
        return Value(given);
    // Other kinds have no text form here, so such keys can be shown but not set.
    default:
        return std::nullopt;
    }
}

LumoDefaults::Key const* findKey(std::string_view name)
{
    for (LumoDefaults::Key const& key : LumoDefaults::keys())
        if (name == key.name)
            return &key;
    return nullptr;
}

std::string utc(struct timespec const& time)
{
    std::tm parts{};
    ::gmtime_r(&time.tv_sec, &parts);
    char text[64];
    std::size_t const length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    char nanoseconds[16];
    // The nanoseconds are padded to nine digits, so 5 ns becomes ".000000005Z" and times of the
    // same length sort as text.
    std::snprintf(nanoseconds, sizeof nanoseconds, ".%09ldZ", time.tv_nsec);
    return std::string(text, length) + nanoseconds;
}

int list(LumoPersistentCacheImpl& cache)
{
    // Also the prefix cut from each entry's path, with one more character for the slash: with
    // "/c/p", "/c/p/a.mov" is printed as "a.mov".
    std::optional<std::string> const folder = cache.convertedProxyDirectory();
    if (!folder)
        return Failed;
    // In the purge's order: the most recently read first.
    for (LumoPersistentCacheImpl::Entry const& entry : cache.proxyEntries())
        std::printf("%s\t%llu\t%s\n", entry.path.substr(folder->size() + 1).c_str(),
                    static_cast<unsigned long long>(entry.size), utc(entry.accessed).c_str());
    return Succeeded;
}

} // namespace

namespace SettingsCommands {

bool useHome(std::string const& folder)
{
    std::error_code error;
    fs::create_directories(folder, error);
    // This call resets the error of the one before, so a folder that could not be made is caught
    // by the directory test below. The path is made absolute so that the variables do not depend
    // on the working directory.
    fs::path const home = fs::absolute(folder, error);
    if (error || !fs::is_directory(home))
        return false;
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    return true;
}

int defaults(std::span<char*> args)
{
    if (args.size() > 2)
        return Usage;
    LumoDefaults& settings = LumoDefaults::sharedDefaults();
    Foundation::UserDefaults& stored = settings.userDefaults();
    if (args.empty()) {
        for (LumoDefaults::Key const& key : LumoDefaults::keys()) {
            Value const value = stored.objectForKey(key.name);
            // A registered key is listed even when its value is null; an unregistered one only
            // when it has a value.
            if (key.registered || !value.isNull())
                std::printf("%s\t%s\n", key.name, text(value).c_str());
        }
        return Succeeded;
    }
    LumoDefaults::Key const* const key = findKey(args[0]);
    if (key == nullptr) {
        std::fprintf(stderr, "skiffa-core: no setting \"%s\"\n", args[0]);
        return Failed;
    }
    if (args.size() == 2) {
        std::optional<Value> const value = parsed(key->kind, args[1]);
        if (!value) {
            std::fprintf(stderr, "skiffa-core: \"%s\" is no value for %s\n", args[1], key->name);
            return Failed;
        }
        if (!stored.setObject(*value, key->name)) {
            std::fprintf(stderr, "skiffa-core: cannot write \"%s\"\n", stored.path().c_str());
            return Failed;
        }
    }
    // Reads the value back from the store, so after a set the line shows what is now held, not the
    // argument as typed: "yes" for a Bool key prints as "YES".
    std::printf("%s\t%s\n", key->name, text(stored.objectForKey(key->name)).c_str());
    return Succeeded;
}

int cache(std::span<char*> args)
{
    if (args.empty())
        return Usage;
    LumoDefaults& settings = LumoDefaults::sharedDefaults();
    // Tested before the action is looked at, so with the cache off even an unknown action answers
    // Failed, not Usage.
    if (!settings.enablePersistentCache()) {
        std::fprintf(stderr, "skiffa-core: the persistent cache is off (EnablePersistentCache)\n");
        return Failed;
    }
    auto const cache = std::make_shared<LumoPersistentCacheImpl>(settings);
    std::string_view const action = args[0];
    if (action == "store" && args.size() == 3) {
        std::string const umid = args[1];
        // The cache chooses the temporary path from the UMID and gives none for a UMID it refuses,
        // so nothing is copied in that case.
        std::optional<std::string> const beside = cache->temporaryProxyPathForUMID(umid);
        if (!beside) {
            std::fprintf(stderr, "skiffa-core: \"%s\" is no UMID of hexadecimal digits\n", umid.c_str());
            return Failed;
        }
        std::error_code error;
        // The caller's file is copied first and only the copy is handed to the cache, which leaves
        // the original where it was. A leftover at the temporary path is overwritten.
        fs::copy_file(args[2], *beside, fs::copy_options::overwrite_existing, error);
        std::optional<std::string> const stored = error ? std::nullopt : cache->storeProxyAtPath(*beside, umid);
        if (!stored) {
            // Removes a partial or unstored copy. Its own error is ignored, since the result was
            // settled above.
            fs::remove(*beside, error);
            std::fprintf(stderr, "skiffa-core: cannot store \"%s\" as the proxy of %s\n", args[2], umid.c_str());
            return Failed;
        }
        std::printf("%s\n", stored->c_str());
        return Succeeded;
    }
    if (action == "list" && args.size() == 1)
        return list(*cache);
    if (action == "purge" && (args.size() == 1 || args.size() == 3)) {
        if (args.size() == 3) {
            std::optional<std::uint64_t> const limit = number<std::uint64_t>(args[2]);
            if (std::string_view(args[1]) != "--limit" || !limit)
                return Usage;
            // The limit is set on this cache object before the purge, and captured by value
            // because the callback outlives this block. "purge --limit 1000" purges with a limit
            // of 1000 bytes; without the option the cache's own limit stands.
            cache->setSpaceLimit([limit] { return limit; });
        }
        cache->purgePersistentCache();
        return Succeeded;
    }
    // Reached by an unknown action and also by a known one with the wrong number of arguments,
    // such as "store" without a file.
    return Usage;
}

} // namespace SettingsCommands
