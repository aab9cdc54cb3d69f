/*
 * Looks up fonts in a fixed table, keeps a text state for each thread, and turns RGBA images into
 * PICT data and back. The writer puts every field at a fixed offset and the reader looks for it
 * there, so PictureOfImage and ImageOfPicture have to change together. A movie poster goes from
 * the frame grabber through PictureOfImage into a handle, which the caller then owns and gives to
 * KillPicture.
 */
#include "QuickTime/QuickDraw.h"

#include "QuickTime/Bytes.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace QuickTime {

namespace {

// Both lookups scan the same rows, one by name and one by number, so names and numbers must each
// stay unique.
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

// Of these, GetFontInfo reads only the size.
struct TextState {
    short font = 0;
    short face = 0;
    short size = 0;
};
// Each thread starts with zeros, and setting the font on one thread does not change another.
thread_local TextState port;

bool sameName(std::string_view a, std::string_view b)
{
    // The lengths are compared first because std::equal trusts the second range to be as long as
    // the first. The casts are needed since tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

// The result is set to 0 before the name is looked at, so a null or unknown name still yields a
// defined number.
void GetFNum(ConstStr255Param name, short* familyID)
{
    if (familyID == nullptr)
        return;
    *familyID = 0;
    if (name == nullptr)
        return;
    // The first byte of a Pascal string is its length and the text follows without a terminator.
    std::string_view const wanted(reinterpret_cast<char const*>(name) + 1, name[0]);
    for (FontName const& font : fonts)
        if (sameName(font.name, wanted))
            *familyID = font.number;
}

// Number 0 is not in the table, so the system font also gives an empty name.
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

// A size of zero or less counts as 12. Adding 3 before dividing rounds the descent up: size 12
// gives 3 and size 13 gives 4. The widest character is taken to be as wide as the size.
void GetFontInfo(FontInfo* info)
{
    if (info == nullptr)
        return;
    // Size 0 is the system size.
    short const size = port.size > 0 ? port.size : short{12};
    *info = FontInfo{size, static_cast<short>((size + 3) / 4), size, 0};
}

// ---- pictures ---------------------------------------------------------------------

namespace {

// 72 dots per inch as a 16.16 fixed-point number.
constexpr std::uint32_t resolution72 = 72u << 16;

// The order is top, left, bottom, right, so the height goes before the width: 640 by 480 is
// written as 0, 0, 480, 640.
void appendRect(detail::Bytes& out, int width, int height)
{
    detail::appendBE(out, 0, 2);
    detail::appendBE(out, 0, 2);
    detail::appendBE(out, static_cast<std::uint16_t>(height), 2);
    detail::appendBE(out, static_cast<std::uint16_t>(width), 2);
}

} // namespace

PicHandle PictureOfImage(Image const& image)
{
    // A row of 4095 pixels takes 16380 bytes, which still fits the 14 bits the reader keeps; 4096
    // would need a fifteenth. The height must fit a signed 16-bit coordinate. The buffer length
    // must match exactly, as the copy loop runs by it.
    if (image.width <= 0 || image.height <= 0 || image.width > 4095 || image.height > 32767 ||
        image.rgba.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4)
        return nullptr;
    std::size_t const rowBytes = static_cast<std::size_t>(image.width) * 4;
    detail::Bytes out;
    detail::appendBE(out, 0, 2); // the size's low 16 bits, set below
    appendRect(out, image.width, image.height);
    detail::appendBE(out, 0x0011, 2); // version
    detail::appendBE(out, 0x02FF, 2);
    detail::appendBE(out, 0x0C00, 2); // header
    detail::appendBE(out, 0xFFFE, 2);
    detail::appendBE(out, 0, 2);
    detail::appendBE(out, resolution72, 4);
    detail::appendBE(out, resolution72, 4);
    appendRect(out, image.width, image.height);
    detail::appendBE(out, 0, 4);
    detail::appendBE(out, 0x001E, 2); // default highlight
    detail::appendBE(out, 0x0001, 2); // clip region: the frame
    // The region's size counts itself: 2 bytes plus the 8 of its rectangle, with no further shape
    // data.
    detail::appendBE(out, 10, 2);
    appendRect(out, image.width, image.height);
    detail::appendBE(out, 0x009A, 2); // direct bits
    detail::appendBE(out, 0x000000FF, 4);
    // The top bit marks a pixel map and is not part of the row length; the reader masks it off.
    detail::appendBE(out, 0x8000 | rowBytes, 2);
    appendRect(out, image.width, image.height);
    detail::appendBE(out, 0, 2);  // version
    detail::appendBE(out, 1, 2);  // not packed
    detail::appendBE(out, 0, 4);  // packed size
    detail::appendBE(out, resolution72, 4);
    detail::appendBE(out, resolution72, 4);
    detail::appendBE(out, 16, 2); // direct pixels
    detail::appendBE(out, 32, 2); // bits a pixel
    detail::appendBE(out, 3, 2);  // components
    detail::appendBE(out, 8, 2);  // bits a component
    detail::appendBE(out, 0, 4);
    detail::appendBE(out, 0, 4);
    detail::appendBE(out, 0, 4);
    appendRect(out, image.width, image.height); // source
    appendRect(out, image.width, image.height); // destination
    detail::appendBE(out, 0, 2);                // copy
    std::size_t const pixels = out.size();
    out.resize(pixels + rowBytes * static_cast<std::size_t>(image.height));
    // Through plain pointers, which the compiler turns into whole-vector
    // shuffles: a poster is grabbed on the main thread.
    std::uint8_t const* const from = image.rgba.data();
    std::uint8_t* const to = out.data() + pixels;
    // Each pixel goes from RGBA to an unused zero byte followed by RGB, so the alpha is lost.
    for (std::size_t i = 0, count = image.rgba.size() / 4; i < count; ++i) {
        to[i * 4] = 0;
        to[i * 4 + 1] = from[i * 4];
        to[i * 4 + 2] = from[i * 4 + 1];
        to[i * 4 + 3] = from[i * 4 + 2];
    }
    detail::appendBE(out, 0x00FF, 2); // end
    // Larger pictures wrap: 640 by 480 makes 1228926 bytes, stored as 49278. ImageOfPicture
    // therefore goes by the handle's size and ignores this field.
    detail::storeBE(out.data(), out.size() & 0xFFFF, 2);
    return reinterpret_cast<PicHandle>(NewHandleWithBytes(out.data(), static_cast<Size>(out.size())));
}

// Opcodes are not walked but expected at the offsets PictureOfImage uses, so other valid pictures
// yield nothing.
std::optional<Image> ImageOfPicture(PicHandle picture)
{
    if (picture == nullptr)
        return std::nullopt;
    auto const* bytes = reinterpret_cast<std::uint8_t const*>(*picture);
    auto const size = static_cast<std::size_t>(GetHandleSize(reinterpret_cast<Handle>(picture)));
    // The lengths of the fields in the order they are written, 124 bytes in all before the first
    // pixel.
    constexpr std::size_t pixelsAt = 2 + 8 + 4 + 2 + 24 + 2 + 2 + 10 + 2 + 4 + 2 + 8 + 2 + 2 + 4 + 4 + 4 + 2 + 2 + 2 +
                                     2 + 4 + 4 + 4 + 8 + 8 + 2;
    // The size test comes first and covers all the fixed offsets read here and below, with 2 bytes
    // more for the end opcode.
    if (size < pixelsAt + 2 || detail::loadBE16(bytes + 10) != 0x0011 || detail::loadBE16(bytes + 12) != 0x02FF ||
        detail::loadBE16(bytes + 54) != 0x009A)
        return std::nullopt;
    std::size_t const rowBytes = detail::loadBE16(bytes + 60) & 0x3FFF;
    int const height = detail::loadBE16(bytes + 66) - detail::loadBE16(bytes + 62);
    int const width = detail::loadBE16(bytes + 68) - detail::loadBE16(bytes + 64);
    // Dividing the bytes left by the row length checks the height without a product that could
    // overflow. The earlier tests ensure that the row length is not zero by then.
    if (width <= 0 || height <= 0 || rowBytes != static_cast<std::size_t>(width) * 4 ||
        detail::loadBE16(bytes + 72) != 1 || detail::loadBE16(bytes + 88) != 32 ||
        (size - pixelsAt - 2) / rowBytes < static_cast<std::size_t>(height))
        return std::nullopt;
    Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(rowBytes * static_cast<std::size_t>(height));
    std::uint8_t const* const from = bytes + pixelsAt;
    std::uint8_t* const to = image.rgba.data();
    for (std::size_t i = 0, count = image.rgba.size() / 4; i < count; ++i) {
        to[i * 4] = from[i * 4 + 1];
        to[i * 4 + 1] = from[i * 4 + 2];
        to[i * 4 + 2] = from[i * 4 + 3];
        // The picture holds no alpha, so each pixel comes back opaque.
        to[i * 4 + 3] = 0xFF;
    }
    return image;
}

PicHandle GetMoviePosterPict(Movie movie)
{
    if (movie == nullptr)
        return nullptr;
    // The shared pointer keeps the grabber alive during the call. No grabber, no image, or an
    // image PictureOfImage refuses all give null.
    std::shared_ptr<FrameGrabber> const grabber = GetFrameGrabber();
    std::optional<Image> const image = grabber ? grabber->imageAtTime(movie, GetMoviePosterTime(movie)) : std::nullopt;
    return image ? PictureOfImage(*image) : nullptr;
}

void KillPicture(PicHandle myPicture)
{
    if (myPicture != nullptr)
        DisposeHandle(reinterpret_cast<Handle>(myPicture));
}

} // namespace QuickTime
