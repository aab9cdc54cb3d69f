// Mounting a disc folder of many clips: the time from _ZENT_CreateVolume to
// a volume that knows every clip's name, duration and title (INDEX.XML,
// DISCMETA.XML, ALIAS.XML and every M01.XML read and parsed, MEDIAPRO.XML
// generated, the tree built), best of several mounts from the page cache.
//
//   mount_volume <disc folder> [clips [runs]]
//
// The folder is made once when it does not exist yet: `clips` clips of
// documents only (an INDEX.XML entry and an M01.XML each, every other clip
// with an alias) and ten edit lists.
//
//   mount_volume --read-only <disc folder>
//
// The floor of a mount in a process linked as this one is: every document
// the mount reads (INDEX.XML, DISCMETA.XML, ALIAS.XML and every material's
// M01.XML) read from its file and parsed by Xerces-C with the library's
// reader settings and a handler that does nothing, once.
#include "ZentSDK/API/ZentSDKAPI.h"
#include "ZentSDK/TestSupport/DiscVolumeFolder.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

std::wstring id(wchar_t kind, int number)
{
    wchar_t text[8];
    std::swprintf(text, 8, L"%lc%04d", kind, number);
    return text;
}

void makeDisc(std::string const& folder, int clips)
{
    DiscVolumeSpec spec;
    spec.aliasList = true;
    spec.userDiscId = L"Bench";
    for (int c = 1; c <= clips; ++c) {
        DiscVolumeClip clip;
        clip.id = id(L'C', c);
        clip.title = L"Clip " + std::to_wstring(c);
        clip.dur = 250 + static_cast<unsigned>(c);
        if (c % 2 == 0)
            clip.alias = L"Take " + std::to_wstring(c);
        spec.clips.push_back(clip);
    }
    for (int e = 1; e <= 10; ++e) {
        DiscVolumeEditlist edit;
        edit.id = id(L'E', e);
        spec.editlists.push_back(edit);
    }
    std::string const aside = folder + ".part";
    std::filesystem::remove_all(aside);
    makeDiscVolume(spec, aside);
    std::filesystem::rename(aside, folder);
}

// The documents a mount of `folder` reads, in the order it reads them.
std::vector<std::filesystem::path> mountedDocuments(std::filesystem::path const& folder)
{
    std::filesystem::path const midun = folder / "MIDUN";
    std::vector<std::filesystem::path> documents{midun / "DISCMETA.XML", midun / "INDEX.XML", midun / "ALIAS.XML"};
    for (char const* table : {"CLPR", "EDTR"}) {
        std::vector<std::filesystem::path> materials;
        for (auto const& entry : std::filesystem::directory_iterator(midun / table))
            materials.push_back(entry.path() / (entry.path().filename().string() + "M01.XML"));
        std::sort(materials.begin(), materials.end());
        documents.insert(documents.end(), materials.begin(), materials.end());
    }
    return documents;
}

int readOnly(std::filesystem::path const& folder)
{
    std::unique_ptr<xercesc::SAX2XMLReader> const reader(xercesc::XMLReaderFactory::createXMLReader());
    reader->setFeature(xercesc::XMLUni::fgSAX2CoreNameSpaces, true);
    reader->setFeature(xercesc::XMLUni::fgSAX2CoreNameSpacePrefixes, true);
    reader->setFeature(xercesc::XMLUni::fgXercesLoadExternalDTD, false);
    reader->setFeature(xercesc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
    reader->setFeature(xercesc::XMLUni::fgXercesLoadSchema, false);
    xercesc::DefaultHandler handler;
    reader->setContentHandler(&handler);
    reader->setErrorHandler(&handler);
    std::size_t count = 0;
    for (auto const& document : mountedDocuments(folder)) {
        std::ifstream in(document, std::ios::binary);
        if (!in)
            continue;
        std::vector<char> const bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        xercesc::MemBufInputSource source(reinterpret_cast<XMLByte const*>(bytes.data()), bytes.size(), "document");
        reader->parse(source);
        ++count;
    }
    std::printf("read %zu documents\n", count);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: mount_volume <disc folder> [clips [runs]] | --read-only <disc folder>\n");
        return 2;
    }
    if (std::string(argv[1]) == "--read-only")
        return argc > 2 ? readOnly(argv[2]) : 2;
    std::string const folder = argv[1];
    int const clips = argc > 2 ? std::atoi(argv[2]) : 1000;
    int const runs = argc > 3 ? std::atoi(argv[3]) : 5;
    if (!std::filesystem::exists(folder))
        makeDisc(folder, clips);

    std::wstring const path(folder.begin(), folder.end());
    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
        auto const start = std::chrono::steady_clock::now();
        std::int32_t const volume = _ZENT_CreateVolume(path.c_str(), _ZENT_NAMING_ARBITRARY);
        auto const end = std::chrono::steady_clock::now();
        if (volume < 0)
            return 1;
        _ZENT_CloseVolume(volume);
        best = std::min(best, std::chrono::duration<double>(end - start).count());
    }
    std::printf("mount of %d clips: %.3f s (best of %d)\n", clips, best, runs);
    return 0;
}
