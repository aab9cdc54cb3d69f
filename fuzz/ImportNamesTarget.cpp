// Names from media and users through the import configuration's folder and
// name rules. The input's first octet picks the naming options, the second
// the subclip's index; the rest, split at NUL octets, is a medium's name, its
// identifier, a clip's title, the clip's file name, a selection's in and out
// timecode texts and the bytes of a marker found in the medium's folder.
// Each choice answers the movie's path, one or two components below the base
// folder (none empty, "." or ".."), with its placeholder made beside it when
// names are unique; or one of the configuration's refusals. Nothing is ever
// made outside the base folder, and the canary folder beside it stays empty.
#include "FuzzSupport.h"

#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/actions/LumoImportConfigCategory.h"
#include "ConverterApplication/core/media/sources/LumoSingleFileSource.h"
#include "ConverterApplication/core/media/tasks/LumoImportWorkItem.h"
#include "ConverterLibrary/LumoSubclip.h"
#include "Foundation/UserDefaults.h"

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Members are initialised in the order they are declared, so root has to stay first: base and
// canary are built from it. The base folder is only named here, since each input makes it anew.
struct NamesScene {
    std::string root = fuzz::temporaryFolder("import-names");
    std::string base = root + "/base";
    std::string canary = root + "/canary";
    // The target asks for the scene before it touches LumoDefaults, so both variables already
    // point into the scene when the settings are first used there.
    NamesScene()
    {
        // The defaults of this process only.
        ::setenv("HOME", (root + "/home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        // These four and the base folder are the five names that the closing check allows directly
        // under the root; a folder added here must be added there too.
        for (std::string const& folder : {root + "/home", root + "/config", root + "/media", canary})
            fs::create_directories(folder);
    }
    ~NamesScene() { fs::remove_all(root); }
};

NamesScene& namesScene()
{
    // Made at the first input of at least two octets and destroyed at normal process exit, which
    // removes the tree. A finding aborts, so no destructor runs and the folder stays for
    // inspection.
    static NamesScene made;
    return made;
}

struct NamesSource : LumoSingleFileSource {
    using LumoSingleFileSource::LumoSingleFileSource;
    std::optional<std::string> identifier;
    std::optional<std::string> deviceMediaId() const override { return identifier; }
};

struct NamesClip : LumoMediaObject {
    using LumoMediaObject::LumoMediaObject;
    int type() const override { return 0; }
    std::string standardExtension() const override { return "MXF"; }
};

bool namesComponentIsSound(std::string const& component)
{
    return !component.empty() && component != "." && component != ".." && component.find('\0') == std::string::npos;
}

// Matches the start of the reason only, because some of these texts go on with a name or path
// taken from the input.
bool namesRefusalIsKnown(std::string const& reason)
{
    for (char const* known : {"The clip being imported has neither a filename nor a title attribute",
                              "Abandoned attempt to generate a unique output filename",
                              "Failed to create import placeholder file.", "Invalid import file name '",
                              "<not localized - The import directory at '"})
        if (reason.rfind(known, 0) == 0)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size < 2)
        return 0;
    NamesScene& scene = namesScene();
    std::uint8_t const options = data[0];
    int const index = data[1];
    std::vector<std::string> fields(7);
    std::size_t field = 0;
    for (std::size_t at = 2; at < size; ++at) {
        // A NUL moves on only while a further field is left, so the seventh field, the marker,
        // keeps its NUL octets. For example "A", NUL, NUL, "B" gives the medium "A", an empty
        // identifier and the title "B"; fields the input never reaches stay empty.
        if (data[at] == 0 && field + 1 < fields.size()) {
            ++field;
            continue;
        }
        fields[field].push_back(char(data[at]));
    }
    auto const& [medium, identifier, title, fileName, in, out, marker] =
        std::tie(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6]);

    // Placeholders and markers of the previous input would change which names are free, so each
    // input starts from an empty base folder and its result can be repeated.
    fs::remove_all(scene.base);
    fs::create_directories(scene.base);
    // The shift binds tighter than the mask: with options 0x41, bits 0 and 6 give true and bits 1
    // to 5 false.
    auto const flag = [options](int bit) { return Foundation::Value((options >> bit & 1) != 0); };
    Foundation::UserDefaults& defaults = LumoDefaults::sharedDefaults().userDefaults();
    defaults.registerDefaults({{"ConvertToOutputDirectory", Foundation::Value(true)},
                               {"ImportDirectory", Foundation::Value(scene.base)},
                               {"UseDiscNameForClipsFolder", flag(0)},
                               {"UseDiscNameInFilename", flag(1)},
                               {"UseClipTitleInFilename", flag(2)},
                               {"UseUMIDInFilename", flag(3)},
                               {"UseTimecodeInFilename", flag(4)},
                               {"UseSubclipIndexInFilename", flag(5)},
                               {"OverwriteFiles", flag(6)}});
    // A marker of the bytes in the folder the medium's name makes.
    if (!marker.empty()) {
        // The folder's name comes from the configuration's own rule, as the raw medium text may
        // hold "/" or "..".
        std::string const folder = scene.base + "/" + LumoImportConfigCategory::private_folderNameForMedium(medium);
        fs::create_directories(folder);
        std::ofstream(folder + "/" + LumoImportConfigCategory::kLumoMediaIdMarkerName, std::ios::binary) << marker;
    }

    auto const source = std::make_shared<NamesSource>(scene.root + "/media");
    source->setName(medium);
    // An empty field leaves the identifier unset, so the source answers no identifier instead of
    // an empty one.
    if (!identifier.empty())
        source->identifier = identifier;
    auto const clip = std::make_shared<NamesClip>(scene.root + "/media/" + fileName);
    // The clip is handed a plain pointer; source is declared before clip and item and so is
    // destroyed after them.
    clip->setSource(source.get());
    clip->setDisplayPropertiesFromDictionary({{"MXFClipDisplayTitle", Foundation::Value(title)}}, std::nullopt, false);
    LumoFullResConversionWorkItem item(clip);
    // Bit 7 adds a selection. Its frames are fixed at 0 and 1, while the timecode texts come from
    // the input as they are and need not agree with them.
    if (options & 0x80) {
        auto const selection = LumoSubclip::subclipWithDictionary(
            LumoProperties{{LumoSubclipKeys::kMarkFrameInKey, Foundation::Value(std::int64_t(0))},
                           {LumoSubclipKeys::kMarkFrameOutKey, Foundation::Value(std::int64_t(1))}});
        selection->setDisplayIn(in);
        selection->setDisplayOut(out);
        selection->setIndexWithInt(index);
        item.setSelection(selection);
    }

    std::string path;
    try {
        path = LumoImportConfigCategory(4).importLocationForWorkItem(item);
    } catch (Foundation::Exception const& refusal) {
        if (!namesRefusalIsKnown(refusal.reason()))
            fuzz::finding("unexpected refusal: " + refusal.reason());
        // An empty path skips the checks of the answer, but the folder checks at the end still run
        // after a refusal.
        path.clear();
    }
    if (!path.empty()) {
        // The trailing slash keeps a sibling such as "base2" from passing. The comparison is
        // textual and resolves no "..", which the component check below rejects.
        if (path.rfind(scene.base + "/", 0) != 0)
            fuzz::finding("outside the base folder: " + path);
        std::vector<std::string> components;
        // "Disc/Clip.mov" gives two components, and "a/b/c" gives three and is a finding. A
        // trailing slash gives an empty last component, which is refused as no name.
        for (fs::path const& part : fs::path(path.substr(scene.base.size() + 1)))
            components.push_back(part.string());
        if (components.empty() || components.size() > 2)
            fuzz::finding("not one or two components: " + path);
        for (std::string const& component : components)
            if (!namesComponentIsSound(component))
                fuzz::finding("a component that is no name: " + path);
        // An item without a relative path compares unequal to any text, so it is a finding as
        // well.
        if (item.importedFilePath() != path.substr(scene.base.size() + 1))
            fuzz::finding("the item's relative path differs: " + item.importedFilePath().value_or(""));
        std::error_code ignored;
        // The link itself is examined, not its target, so a symbolic link does not count as a
        // placeholder. With the error code, a missing file gives false instead of an exception.
        bool const placeholder = fs::is_regular_file(fs::symlink_status(item.importedFilePlaceholderPath(), ignored));
        // Bit 6 is OverwriteFiles: with 0x40 set no placeholder may exist, and with it clear one
        // must.
        if (placeholder != !(options & 0x40))
            fuzz::finding("placeholder made only with unique names: " + item.importedFilePlaceholderPath());
    }
    // Nothing beside the base folder.
    if (!fs::is_empty(scene.canary))
        fuzz::finding("something made beside the base folder");
    for (auto const& entry : fs::directory_iterator(scene.root)) {
        std::string const name = entry.path().filename().string();
        if (name != "base" && name != "canary" && name != "media" && name != "home" && name != "config")
            fuzz::finding("made outside the base folder: " + name);
    }
    return 0;
}
