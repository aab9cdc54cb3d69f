/*
 * Splits paths into names and tests names against character rules, with no state but one constant
 * table. Splitting rejects nothing, so a caller that cares about the names must test them
 * afterwards.
 */
#include "ZentSDK/VFS/VFSUtils.h"

#include <cstdint>

namespace ZENTCORE::VFS {

namespace {

bool isDelimiter(wchar_t character)
{
    return character == L'/' || character == L'\\';
}

} // namespace

std::shared_ptr<std::vector<std::wstring>> tokenizePath(std::wstring const& path)
{
    auto components = std::make_shared<std::vector<std::wstring>>();
    std::size_t at = !path.empty() && isDelimiter(path.front()) ? 1 : 0;
    std::wstring component;
    for (; at < path.size(); ++at) {
        if (isDelimiter(path[at])) {
            components->push_back(std::move(component));
            // A moved-from string has unspecified content, so it is cleared before the next
            // component starts.
            component.clear();
        } else {
            component.push_back(path[at]);
        }
    }
    if (!component.empty())
        components->push_back(std::move(component));
    return components;
}

bool validateCharacters(std::wstring const& name, bool rejectDelimiters)
{
    static std::wstring const refused = L"\"*:<>?|\x7f";
    for (wchar_t const character : name) {
        // Where wchar_t is signed, a negative value becomes a large one through the cast and is
        // not taken for a control character.
        if (static_cast<std::uint32_t>(character) < 0x20 || refused.find(character) != std::wstring::npos)
            return false;
        if (rejectDelimiters && isDelimiter(character))
            return false;
    }
    return true;
}

bool isTraversal(std::wstring const& component)
{
    return component == L"." || component == L"..";
}

} // namespace ZENTCORE::VFS
