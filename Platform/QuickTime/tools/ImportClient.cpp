/*
 * Looks for an importer by walking the registered movie importers and filtering them in two
 * stages. The first stage compares the file's extension with registration data, so an importer is
 * opened only after it has passed. The second stage asks the opened instance about the file itself
 * and closes it again if the answer is an error or a no. The walk ends at the first importer left
 * standing, and that instance is returned open.
 */
#include "tools/ImportClient.h"

#include "QuickTime/QuickTime.h"

#include "Foundation/Value.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace QuickTime {

namespace {

std::string lowercase(std::string text)
{
    // std::tolower is undefined for negative values, so each character goes in as unsigned char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string code(OSType type)
{
    // The high byte becomes the first character: 0x65617420 gives 'eat '.
    return std::string{static_cast<char>(type >> 24), static_cast<char>(type >> 16), static_cast<char>(type >> 8),
                       static_cast<char>(type)};
}

// `extension` must come in lower case and without its dot, because only the listed side is folded
// here.
bool listsExtension(Component component, std::string const& extension)
{
    Foundation::Dictionary const* const info = GetComponentInfoDictionary(component);
    if (info == nullptr)
        return false;
    Foundation::Value const& extensions = Foundation::valueForKey(*info, "ComponentFileExtensions");
    if (!extensions.is<Foundation::Array>())
        return false;
    for (Foundation::Value const& listed : extensions.as<Foundation::Array>())
        if (listed.is<std::string>() && lowercase(listed.as<std::string>()) == extension)
            return true;
    return false;
}

} // namespace

ComponentInstance chooseImporter(std::string const& input, std::FILE* report)
{
    std::string extension = lowercase(std::filesystem::path(input).extension().string());
    // extension() keeps the dot, so "clip.MOV" becomes ".mov" and then "mov".
    if (!extension.empty())
        extension.erase(0, 1);
    ComponentDescription looking{MovieImportType, 0, 0, 0, 0};
    for (Component c = FindNextComponent(nullptr, &looking); c != nullptr; c = FindNextComponent(c, &looking)) {
        if (!listsExtension(c, extension))
            continue;
        ComponentInstance importer = nullptr;
        if (OpenAComponent(c, &importer) != noErr)
            continue;
        ComponentDescription description{};
        Handle const name = NewHandle(0);
        GetComponentInfo(c, &description, name, nullptr, nullptr);
        // The handle holds a Pascal string: a length byte, read as unsigned so that lengths above
        // 127 stay positive, then the text without a terminator.
        std::string const shown(*name + 1, static_cast<std::size_t>(static_cast<unsigned char>((*name)[0])));
        DisposeHandle(name);
        std::fprintf(report, "importer: %s ('%s' '%s' '%s')\n", shown.c_str(), code(description.componentType).c_str(),
                    code(description.componentSubType).c_str(), code(description.componentManufacturer).c_str());
        // An importer that does not offer validation is accepted on its extension alone.
        if (CallComponentCanDo(importer, kMovieImportValidateSelect) == 1) {
            FSSpec const file{input};
            Boolean valid = false;
            ComponentResult const status = MovieImportValidate(importer, &file, nullptr, &valid);
            if (status != noErr)
                std::fprintf(report, "validate: %s could not look at the file (status %d)\n", shown.c_str(),
                             static_cast<int>(status));
            else
                std::fprintf(report, "validate: %s %s\n", shown.c_str(),
                             valid ? "reads the file" : "does not read the file: it is not of a kind it imports");
            if (status != noErr || !valid) {
                CloseComponent(importer);
                continue;
            }
        }
        return importer;
    }
    return nullptr;
}

} // namespace QuickTime
