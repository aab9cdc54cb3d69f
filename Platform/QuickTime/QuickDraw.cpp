#include "QuickTime/QuickDraw.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace QuickTime {

namespace {

struct FontName {
    short number;
    std::string_view name;
};

// The classic numbers where fonts had them; numbers of our own above 1024
// for those that were numbered when first asked for.
constexpr std::array<FontName, 9> fonts{{
    {2, "New York"},
    {3, "Geneva"},
    {4, "Monaco"},
    {20, "Times"},
    {21, "Helvetica"},
    {22, "Courier"},
    {1024, "Lucida Grande"},
    {1025, "LucidaGrande"},
    {1026, "LucidaGrande-Bold"},
}};

struct TextState {
    short font = 0;
    short face = 0;
    short size = 0;
};
thread_local TextState port;

bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

void GetFNum(ConstStr255Param name, short* familyID)
{
    if (familyID == nullptr)
        return;
    *familyID = 0;
    if (name == nullptr)
        return;
    std::string_view const wanted(reinterpret_cast<char const*>(name) + 1, name[0]);
    for (FontName const& font : fonts)
        if (sameName(font.name, wanted))
            *familyID = font.number;
}

std::string FontNameForNumber(short familyID)
{
    for (FontName const& font : fonts)
        if (font.number == familyID)
            return std::string(font.name);
    return {};
}

void TextFont(short font)
{
    port.font = font;
}

void TextFace(short face)
{
    port.face = face;
}

void TextSize(short size)
{
    port.size = size;
}

void GetFontInfo(FontInfo* info)
{
    if (info == nullptr)
        return;
    // Size 0 is the system size.
    short const size = port.size > 0 ? port.size : short{12};
    *info = FontInfo{size, static_cast<short>((size + 3) / 4), size, 0};
}

} // namespace QuickTime
