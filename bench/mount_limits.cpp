// The memory of mounting a disc folder whose documents are at the reading
// limits: every value as long as a document may hold (1 MiB), ALIAS.XML and
// DISCMETA.XML close to the 64 MiB a document may have, and a title of that
// length in each clip's M01.XML (which the media profile copies). Prints
// the documents' total size, the process's resident size before the mount,
// its peak during the mount, and the peak's growth over the documents' size.
//
//   mount_limits <disc folder> [clips]
//
// The folder is made once, by a child process, when it does not exist yet:
// `clips` clips (63 by default) of documents only, each with an alias.
#include "ZentSDK/API/ZentSDKAPI.h"
#include "ZentSDK/TestSupport/DiscVolumeFolder.h"
#include "ZentSDK/XML/XMLParserTools.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t Value = ZENTCORE::GDXML::MaximumValueLength;

std::wstring id(int number)
{
    wchar_t text[8];
    std::swprintf(text, 8, L"C%04d", number);
    return text;
}

// A text of `Value` letters that starts with `tag`, so that no two are alike.
std::wstring longValue(std::wstring const& tag)
{
    std::wstring text = tag;
    text.resize(Value, L'v');
    return text;
}

std::string narrow(std::wstring const& text)
{
    return {text.begin(), text.end()};
}

// DISCMETA.XML of the disc: titles with their aliases, and a description,
// each value at the limit, up to nearly 64 MiB.
std::string discMeta(std::vector<unsigned char> const& midunId)
{
    static char const hex[] = "0123456789ABCDEF";
    std::string midun;
    for (unsigned char const byte : midunId) {
        midun += hex[byte >> 4];
        midun += hex[byte & 15];
    }
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<DiscMeta xmlns=\"urn:schemas-glimmerDisc:discMeta:ver.1.00\" "
                       "xmlns:lib=\"urn:schemas-glimmerDisc:lib\">\n"
                       "\t<MidunIdRef value=\"" +
                       midun +
                       "\"/>\n"
                       "\t<InitializedDate value=\"2007-03-14T09:26:53Z\"/>\n";
    text += "\t<MainTitle usAscii=\"" + narrow(longValue(L"main")) + "\">\n\t\t<lib:Alias>" +
            narrow(longValue(L"main alias")) + "</lib:Alias>\n\t</MainTitle>\n";
    for (int sub = 0; sub < 30; ++sub)
        text += "\t<SubTitle usAscii=\"" + narrow(longValue(L"sub " + std::to_wstring(sub))) + "\">\n\t\t<lib:Alias>" +
                narrow(longValue(L"sub alias " + std::to_wstring(sub))) + "</lib:Alias>\n\t</SubTitle>\n";
    text += "\t<Description>" + narrow(longValue(L"description")) + "</Description>\n</DiscMeta>\n";
    return text;
}

void makeDisc(std::string const& folder, int clips)
{
    DiscVolumeSpec spec;
    spec.aliasList = true;
    for (int c = 1; c <= clips; ++c) {
        DiscVolumeClip clip;
        clip.id = id(c);
        clip.title = longValue(L"title " + std::to_wstring(c));
        clip.alias = longValue(L"alias " + std::to_wstring(c));
        spec.clips.push_back(clip);
    }
    std::string const aside = folder + ".part";
    std::filesystem::remove_all(aside);
    DiscVolume const disc = makeDiscVolume(spec, aside);
    std::ofstream(disc.discMetaPath, std::ios::binary | std::ios::trunc) << discMeta(disc.midunId);
    std::filesystem::rename(aside, folder);
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
long statusKiB(char const* field)
{
    std::ifstream status("/proc/self/status");
    std::string name;
    while (status >> name) {
        if (name == std::string(field) + ":") {
            long kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(1 << 16, '\n');
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: mount_limits <disc folder> [clips]\n");
        return 2;
    }
    std::string const folder = argv[1];
    int const clips = argc > 2 ? std::atoi(argv[2]) : 63;
    if (!std::filesystem::exists(folder)) {
        // Made by a child, so that its memory is no part of the figures.
        pid_t const child = fork();
        if (child == 0) {
            makeDisc(folder, clips);
            _exit(0);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return 1;
    }

    std::uintmax_t documents = 0;
    std::uintmax_t largest = 0;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".XML") {
            documents += entry.file_size();
            largest = std::max(largest, entry.file_size());
        }

    long const before = statusKiB("VmRSS");
    std::wstring const path(folder.begin(), folder.end());
    std::int32_t const volume = _ZENT_CreateVolume(path.c_str(), _ZENT_NAMING_ARBITRARY);
    if (volume < 0)
        return 1;
    long const peak = statusKiB("VmHWM");
    long const after = statusKiB("VmRSS");
    _ZENT_CloseVolume(volume);

    double const mib = 1024.0 * 1024.0;
    std::printf("mount of %d clips with documents at the limits: documents %.1f MiB (largest %.1f MiB); "
                "resident %.1f MiB before, peak %.1f MiB, %.1f MiB mounted; peak growth %.2f times the documents\n",
                clips, documents / mib, largest / mib, before / 1024.0, peak / 1024.0, after / 1024.0,
                (peak - before) * 1024.0 / static_cast<double>(documents));
    return 0;
}
