/*
 * Starts programs detached from this process and reads the desktop entries that say how to start
 * them. Opening a file with an entry goes from the entry's text to its Exec value, on to an
 * argument vector, through the PATH search and into startDetached, which does the forking; an
 * application given as a program goes there directly. A step that finds nothing usable ends the
 * chain with kApplicationNotFoundError. The list of running applications is separate state that
 * holds what was last set.
 */
#include "Foundation/Workspace.h"

#include "Foundation/PathStrings.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <fcntl.h>
#include <linux/close_range.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Foundation::Workspace {

namespace {

// Guards the list below. applications() takes no lock itself, so its callers hold this for as long
// as they use the reference.
std::mutex applicationsMutex;
std::vector<Dictionary>& applications()
{
    static std::vector<Dictionary> list;
    return list;
}

bool isExecutableFile(std::string const& path)
{
    // The regular-file test is needed beside X_OK, because a folder that may be searched passes
    // X_OK as well. A symbolic link counts as the file it leads to, since stat follows it.
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

std::vector<Dictionary> runningApplications()
{
    // The lock covers the copy made for the caller, who can then keep using it while another
    // thread sets a new list.
    std::lock_guard lock(applicationsMutex);
    return applications();
}

void setRunningApplications(std::optional<std::vector<Dictionary>> list)
{
    std::lock_guard lock(applicationsMutex);
    applications() = list.value_or(std::vector<Dictionary>{});
}

namespace {

// Starts arguments[0] with the others as its arguments; the reason of a
// failed start goes to `error` when given.
int startDetached(std::vector<std::string> arguments, std::string* error = nullptr)
{
    if (arguments.empty() || !isExecutableFile(arguments.front()))
        return kApplicationNotFoundError;
    // Everything the children need is made before they are: between fork
    // and exec only async-signal-safe calls are allowed.
    std::string const program = arguments.front();
    // These pointers lead into the strings of "arguments", which must therefore stay unchanged
    // until the fork. execve finds the end of the list by the null pointer added last.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // Ignored signals and the mask of blocked ones survive execve. Without the reset in the child,
    // the application would start with whatever this process ignores or blocks.
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigset_t none;
    sigemptyset(&none);
    // The start's failure comes back on this pipe; a successful start closes
    // it unwritten (close-on-exec).
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        if (error != nullptr)
            *error = std::strerror(errno);
        return kUnknownError;
    }

    // The application is the child of a short-lived child, which leaves it
    // to the system: it is never this process's to wait for.
    pid_t const middle = ::fork();
    if (middle < 0) {
        if (error != nullptr)
            *error = std::strerror(errno);
        ::close(report[0]);
        ::close(report[1]);
        return kUnknownError;
    }
    // The first child leads a new session and exits at once. The second belongs to that session
    // without leading it, so opening a terminal cannot make that one its controlling terminal.
    if (middle == 0) {
        ::setsid();
        pid_t const started = ::fork();
        if (started == 0) {
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            for (int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD})
                ::sigaction(signal, &defaultAction, nullptr);
            int const input = ::open("/dev/null", O_RDONLY);
            // When standard input was closed, open can return descriptor 0 itself. It is then
            // already in place, and closing it would leave the application without input.
            if (input >= 0 && input != STDIN_FILENO) {
                ::dup2(input, STDIN_FILENO);
                ::close(input);
            }
            ::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
            ::execve(program.c_str(), argv.data(), environ);
        }
        // The application's process gets here too when execve returns, with "started" at 0, and so
        // does the middle child when its fork gave -1. Both go on to report errno, which nothing
        // has touched in between.
        if (started > 0)
            ::_exit(0);
        // The second fork or the start failed.
        int const failure = errno;
        [[maybe_unused]] ssize_t const written = ::write(report[1], &failure, sizeof failure);
        ::_exit(127);
    }
    ::close(report[1]);
    // Reaps the middle child, which does not wait for the application. Its status is not looked
    // at, because the outcome comes through the pipe; one int fits there unread, so waiting before
    // reading cannot hold the writer up.
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    int failure = 0;
    ssize_t count = 0;
    // Returns once the write ends are closed: this process's before the wait, the middle child's
    // by its exit, the application's by a successful execve. No bytes therefore mean a start, and
    // an int is the errno of the failure.
    while ((count = ::read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (count > 0 && error != nullptr)
        *error = std::strerror(failure);
    return count > 0 ? kUnknownError : kNoError;
}

} // namespace

namespace {

// The program a name without "/" stands for: the first executable file of
// that name in PATH's absolute folders; the path itself otherwise.
std::string workspaceProgramPath(std::string const& program)
{
    if (program.empty() || program.find('/') != std::string::npos)
        return program;
    char const* const path = std::getenv("PATH");
    std::string_view folders = path != nullptr && path[0] != '\0' ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!folders.empty()) {
        // Without another ":" the rest is the last folder: "/a:/b" gives "/a" and leaves "/b",
        // which then gives "/b" and leaves nothing. Both min calls keep the end marker npos and
        // the step past the colon within the text.
        std::size_t const end = std::min(folders.find(':'), folders.size());
        std::string_view const folder = folders.substr(0, end);
        folders.remove_prefix(std::min(end + 1, folders.size()));
        if (folder.empty() || folder.front() != '/')
            continue; // the working folder is never searched
        std::string const candidate = PathStrings::appendingPathComponent(folder, program);
        if (isExecutableFile(candidate))
            return candidate;
    }
    // The empty path fails isExecutableFile in startDetached, which turns a program not found on
    // PATH into kApplicationNotFoundError.
    return std::string();
}

// Entries are small texts; anything larger is no entry.
constexpr std::uintmax_t kWorkspaceLargestEntry = 1 << 20;

std::optional<std::string> workspaceEntryText(std::string const& path)
{
    // Kind and size are checked before opening, since opening a FIFO could wait for a writer. The
    // size found here sets how much is read: a file cut short meanwhile gives nothing, an empty
    // file gives an empty text.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        std::uintmax_t(info.st_size) > kWorkspaceLargestEntry)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::string text(std::size_t(info.st_size), '\0');
    if (!in.read(text.data(), std::streamsize(text.size())))
        return std::nullopt;
    return text;
}

std::string_view workspaceTrimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// The string escapes of an entry's value; others stay for the quoting rules.
std::string workspaceUnescaped(std::string_view value)
{
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        char const c = value[i];
        if (c != '\\' || i + 1 == value.size()) {
            text += c;
            continue;
        }
        switch (value[i + 1]) {
        case 's': text += ' '; break;
        case 'n': text += '\n'; break;
        case 't': text += '\t'; break;
        case 'r': text += '\r'; break;
        case '\\': text += '\\'; break;
        // This goes on with the loop past the ++i below, so the backslash stays and the character
        // after it is read afresh. A doubled backslash before "s" is taken as a pair and gives a
        // backslash and "s", not a blank.
        default: text += c; continue;
        }
        ++i;
    }
    return text;
}

} // namespace

std::optional<std::string> desktopEntryValue(std::string_view entry, std::string_view key)
{
    if (entry.find('\0') != std::string_view::npos)
        return std::nullopt;
    // The scan runs to the end of the text even after a match, because a second group or a second
    // such key further down refuses the entry. A key inside any other group is passed over.
    bool inGroup = false, seenGroup = false;
    std::optional<std::string> value;
    while (!entry.empty()) {
        std::size_t const end = std::min(entry.find('\n'), entry.size());
        std::string_view const line = workspaceTrimmed(entry.substr(0, end));
        entry.remove_prefix(std::min(end + 1, entry.size()));
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            inGroup = line == "[Desktop Entry]";
            if (inGroup && seenGroup)
                return std::nullopt;
            seenGroup = seenGroup || inGroup;
            continue;
        }
        std::size_t const equals = line.find('=');
        if (!inGroup || equals == std::string_view::npos || workspaceTrimmed(line.substr(0, equals)) != key)
            continue;
        if (value)
            return std::nullopt;
        value = workspaceUnescaped(workspaceTrimmed(line.substr(equals + 1)));
    }
    return value;
}

std::optional<std::string> desktopEntryExecLine(std::string_view entry)
{
    return desktopEntryValue(entry, "Exec");
}

std::optional<std::string> desktopEntryName(std::string_view entry, std::string_view locale)
{
    // "lang_COUNTRY.ENCODING@MODIFIER": the encoding never takes part; the
    // forms with country and modifier come before the shorter ones.
    std::string_view modifier;
    if (std::size_t const at = locale.find('@'); at != std::string_view::npos) {
        modifier = locale.substr(at);
        locale = locale.substr(0, at);
    }
    locale = locale.substr(0, std::min(locale.find('.'), locale.size()));
    std::string_view const language = locale.substr(0, std::min(locale.find('_'), locale.size()));
    // "sr_RS.UTF-8@latin" gives the keys "sr_RS@latin", "sr_RS", "sr@latin" and "sr". Without a
    // country the language equals the locale, and the checks below keep the same key from being
    // tried twice.
    std::vector<std::string> keys;
    if (!language.empty() && language != "C" && language != "POSIX") {
        if (!modifier.empty())
            keys.push_back(std::string(locale) + std::string(modifier));
        keys.emplace_back(locale);
        if (!modifier.empty() && language != locale)
            keys.push_back(std::string(language) + std::string(modifier));
        if (language != locale)
            keys.emplace_back(language);
    }
    // A translated name that is empty or refused does not end the search; the next shorter form is
    // tried, and the plain Name after the last.
    for (std::string const& key : keys)
        if (std::optional<std::string> name = desktopEntryValue(entry, "Name[" + key + "]"); name && !name->empty())
            return name;
    std::optional<std::string> name = desktopEntryValue(entry, "Name");
    return name && !name->empty() ? name : std::nullopt;
}

std::optional<std::string> desktopEntryNameAtPath(std::string const& path)
{
    std::string_view locale;
    // The first variable that is set and not empty decides, even when no name matches it: LC_ALL=C
    // hides LANG=de_DE and leads to the plain Name.
    for (char const* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (char const* value = std::getenv(variable); value != nullptr && *value != '\0') {
            locale = value;
            break;
        }
    std::optional<std::string> const entry = workspaceEntryText(path);
    return entry ? desktopEntryName(*entry, locale) : std::nullopt;
}

std::optional<std::vector<std::string>> desktopEntryArguments(std::string_view exec, std::string const& file)
{
    if (exec.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::vector<std::string> arguments;
    std::string current;
    // "started" tells an argument from the space between two; "quotedPart" keeps an argument
    // written as an empty pair of quotes; "onlyDropped" stays set while nothing but dropped codes
    // was read. For "app %i %f" the "%i" leaves an empty argument that finish throws away, and the
    // file becomes the second argument.
    bool started = false, quotedPart = false, onlyDropped = true, quoted = false, named = false;
    auto const finish = [&] {
        if (started && !(current.empty() && onlyDropped && !quotedPart))
            arguments.push_back(current);
        current.clear();
        started = quotedPart = false;
        onlyDropped = true;
    };
    for (std::size_t i = 0; i < exec.size(); ++i) {
        char const c = exec[i];
        if (!quoted && (c == ' ' || c == '\t' || c == '\n')) {
            finish();
            continue;
        }
        started = true;
        if (c == '"') {
            quoted = !quoted;
            quotedPart = true;
            continue;
        }
        // strchr would also find the closing NUL of its list, which cannot happen here because a
        // line holding NUL was refused above.
        if (quoted && c == '\\' && i + 1 < exec.size() && std::strchr("\"`$\\", exec[i + 1]) != nullptr) {
            current += exec[++i];
            onlyDropped = false;
            continue;
        }
        if (c != '%') {
            current += c;
            onlyDropped = false;
            continue;
        }
        // Steps onto the code's letter; a "%" that ends the line has none. Field codes are
        // replaced inside quotes as well, since "quoted" is not asked here.
        if (++i == exec.size())
            return std::nullopt;
        switch (exec[i]) {
        case 'f':
        case 'F':
            current += file;
            named = true;
            onlyDropped = false;
            break;
        case 'u':
        case 'U':
            current += PathStrings::fileURL(file);
            named = true;
            onlyDropped = false;
            break;
        case '%':
            current += '%';
            onlyDropped = false;
            break;
        case 'i': case 'c': case 'k': case 'd': case 'D': case 'n': case 'N': case 'v': case 'm':
            break;
        default:
            return std::nullopt;
        }
    }
    if (quoted)
        return std::nullopt;
    finish();
    // An empty first argument, such as a quoted empty program, would leave nothing to start.
    if (arguments.empty() || arguments.front().empty())
        return std::nullopt;
    if (!named)
        arguments.push_back(file);
    return arguments;
}

int openFile(std::string const& file, std::string const& application)
{
    std::string const extension = PathStrings::pathExtension(application);
    if (!PathStrings::equalIgnoringASCIICase(extension, "desktop"))
        return startDetached({application, file});
    std::optional<std::string> const entry = workspaceEntryText(application);
    std::optional<std::string> const exec = entry ? desktopEntryExecLine(*entry) : std::nullopt;
    std::optional<std::vector<std::string>> const arguments = exec ? desktopEntryArguments(*exec, file) : std::nullopt;
    // The program of an Exec line may be a bare name, so this route goes through the PATH search.
    // An application given directly is taken as a path and is not searched for.
    return arguments ? launchDetached(*arguments) : kApplicationNotFoundError;
}

int launchApplication(std::string const& application)
{
    return startDetached({application});
}

int launchDetached(std::vector<std::string> const& arguments, std::string* error)
{
    if (arguments.empty())
        return kApplicationNotFoundError;
    std::vector<std::string> resolved = arguments;
    resolved.front() = workspaceProgramPath(resolved.front());
    return startDetached(std::move(resolved), error);
}

} // namespace Foundation::Workspace
