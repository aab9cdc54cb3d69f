// Lists of values in one attribute: the words of its text, split at white
// space as a wide stream in the classic locale splits them, and the texts of
// its set entries joined by one space. What the documents with list
// attributes (index, media profile) share.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace ZENTCORE::GDXML::ValueLists {

// What a wide stream in the classic locale skips between words.
constexpr bool isSpace(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}

// The words of `text`, split at white space.
inline std::vector<std::wstring> words(std::wstring const& text)
{
    std::vector<std::wstring> found;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isSpace(text[i]))
            ++i;
        std::size_t const start = i;
        while (i < text.size() && !isSpace(text[i]))
            ++i;
        if (i > start)
            found.push_back(text.substr(start, i - start));
    }
    return found;
}

template <class T>
T parsed(std::wstring const& text)
{
    T value;
    value.fromString(text);
    return value;
}

// The texts of the entries that are set, one space between.
template <class T>
std::wstring joined(std::vector<T> const& list)
{
    std::wstring text;
    for (T const& value : list) {
        if (value.isEmpty())
            continue;
        if (!text.empty())
            text += L' ';
        text += value.toString();
    }
    return text;
}

template <class T>
void eraseFirst(std::vector<T>& list, T const& value)
{
    auto const found = std::find(list.begin(), list.end(), value);
    if (found != list.end())
        list.erase(found);
}

} // namespace ZENTCORE::GDXML::ValueLists
