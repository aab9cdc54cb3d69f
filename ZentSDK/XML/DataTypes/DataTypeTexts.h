// Texts that several enumerations share: the codec and media kind words of
// the media profile and the edit lists.
#pragma once

#include <array>
#include <cstddef>

namespace ZENTCORE::GDXML::NS_DATATYPES {

// Holds the document texts once, so that the enumerations using them read and write the same
// words. The single constants feed DT_VIDEOCODECS, and afterVideoCodecs puts that list in front of
// an enumeration's own texts at compile time. Position in the resulting array decides the number
// of a value, so inserting or moving a shared coding renumbers those after it in each list built
// from it.
inline constexpr wchar_t DT_VIDEOCODEC_DV25DATA_411[] = L"DV25DATA_411";
inline constexpr wchar_t DT_VIDEOCODEC_DV25DATA_420[] = L"DV25DATA_420";
inline constexpr wchar_t DT_VIDEOCODEC_MIVO30[] = L"Mivo30";
inline constexpr wchar_t DT_VIDEOCODEC_MIVO40[] = L"Mivo40";
inline constexpr wchar_t DT_VIDEOCODEC_MIVO50[] = L"Mivo50";
// The constant's name has underscores where the text has "@", "-" or "."; the text is matched
// exactly when read, so its punctuation counts.
inline constexpr wchar_t DT_VIDEOCODEC_MPEG2HD25CBR_1440_1080_MP_H_14[] = L"MPEG2HD25CBR_1440_1080_MP@H-14";
inline constexpr wchar_t DT_VIDEOCODEC_MPEG2HD12_5CBR_1440_540_MP_H_14[] = L"MPEG2HD12.5CBR_1440_540_MP@H-14";
inline constexpr wchar_t DT_VIDEOCODEC_MPEG2HD17_5_1440_1080_MP_HL[] = L"MPEG2HD17.5_1440_1080_MP@HL";
inline constexpr wchar_t DT_VIDEOCODEC_MPEG2HD25_1440_1080_MP_HL[] = L"MPEG2HD25_1440_1080_MP@HL";
inline constexpr wchar_t DT_VIDEOCODEC_MPEG2HD35_1440_1080_MP_HL[] = L"MPEG2HD35_1440_1080_MP@HL";
inline constexpr wchar_t DT_VIDEOCODEC_MPEG2HD8_75_1440_540_MP_HL[] = L"MPEG2HD8.75_1440_540_MP@HL";
inline constexpr wchar_t DT_VIDEOCODEC_MPEG2HD12_5_1440_540_MP_HL[] = L"MPEG2HD12.5_1440_540_MP@HL";
inline constexpr wchar_t DT_VIDEOCODEC_MPEG2HD17_5_1440_540_MP_HL[] = L"MPEG2HD17.5_1440_540_MP@HL";
inline constexpr wchar_t DT_VIDEOCODEC_MPEG2HD35_1280_720_MP_HL[] = L"MPEG2HD35_1280_720_MP@HL";
inline constexpr wchar_t DT_VIDEOCODEC_MPEG2HD35_1920_1080_MP_HL[] = L"MPEG2HD35_1920_1080_MP@HL";
inline constexpr wchar_t DT_VIDEOCODEC_MPEG2HD35_1920_1080_422P_HL[] = L"MPEG2HD35_1920_1080_422P@HL";
inline constexpr wchar_t DT_VIDEOCODEC_MPEG2HD50_1920_1080_422P_HL[] = L"MPEG2HD50_1920_1080_422P@HL";
inline constexpr wchar_t DT_VIDEOCODEC_GD_PROXY_VIDEO[] = L"GD_Proxy_Video";

// The order here has no effect on numbers; the Texts array of the enumeration that lists these
// constants sets them.
inline constexpr wchar_t DT_AUDIOCODEC_LPCM16[] = L"LPCM16";
inline constexpr wchar_t DT_AUDIOCODEC_LPCM24[] = L"LPCM24";
inline constexpr wchar_t DT_AUDIOCODEC_NON_LPCM16[] = L"NonLPCM16";
inline constexpr wchar_t DT_AUDIOCODEC_NON_LPCM24[] = L"NonLPCM24";
inline constexpr wchar_t DT_AUDIOCODEC_A_LAW[] = L"A-Law";

inline constexpr wchar_t DT_SUBSTREAMCODEC_GD_SUBSTREAM[] = L"GD-SubStream";

inline constexpr wchar_t DT_METAKIND_GD_META[] = L"GD-Meta";
inline constexpr wchar_t DT_METAKIND_GD_PP[] = L"GD-PP";
inline constexpr wchar_t DT_METAKIND_NONREALTIMEMETA[] = L"NonRealTimeMeta";
inline constexpr wchar_t DT_METAKIND_PICTUREPOINTERKLOB[] = L"PicturePointerKlob";

inline constexpr wchar_t DT_GLIMMERDISCDOC_GD_EDL[] = L"GD-EDL";

inline constexpr wchar_t DT_AUDIOONLY_AUDIOONLY[] = L"audioOnly";

// The video codings that the media profile, the edit lists' media objects
// and their system components share, as values 1 to 17 of each.
inline constexpr std::array<wchar_t const*, 17> DT_VIDEOCODECS = {
    DT_VIDEOCODEC_DV25DATA_411,
    DT_VIDEOCODEC_DV25DATA_420,
    DT_VIDEOCODEC_MIVO30,
    DT_VIDEOCODEC_MIVO40,
    DT_VIDEOCODEC_MIVO50,
    DT_VIDEOCODEC_MPEG2HD25CBR_1440_1080_MP_H_14,
    DT_VIDEOCODEC_MPEG2HD12_5CBR_1440_540_MP_H_14,
    DT_VIDEOCODEC_MPEG2HD17_5_1440_1080_MP_HL,
    DT_VIDEOCODEC_MPEG2HD25_1440_1080_MP_HL,
    DT_VIDEOCODEC_MPEG2HD35_1440_1080_MP_HL,
    DT_VIDEOCODEC_MPEG2HD8_75_1440_540_MP_HL,
    DT_VIDEOCODEC_MPEG2HD12_5_1440_540_MP_HL,
    DT_VIDEOCODEC_MPEG2HD17_5_1440_540_MP_HL,
    DT_VIDEOCODEC_MPEG2HD35_1280_720_MP_HL,
    DT_VIDEOCODEC_MPEG2HD35_1920_1080_MP_HL,
    DT_VIDEOCODEC_MPEG2HD35_1920_1080_422P_HL,
    DT_VIDEOCODEC_MPEG2HD50_1920_1080_422P_HL,
};

// The shared video codings followed by the texts of a list's own.
template <std::size_t N>
constexpr std::array<wchar_t const*, 17 + N> afterVideoCodecs(std::array<wchar_t const*, N> const& own)
{
    // Starts with null pointers. The two loops together fill all 17 + N places, so none stays null
    // for a later text comparison to read.
    std::array<wchar_t const*, 17 + N> texts{};
    // The 17 here, in the return type and in the offset below is the size of DT_VIDEOCODECS, and
    // has to change together with it.
    for (std::size_t i = 0; i < 17; ++i)
        texts[i] = DT_VIDEOCODECS[i];
    // Own text i gets index 17 + i and so, in an EnumeratedType, the value 18 + i: the first own
    // text is value 18, and the enumerators must continue from there.
    for (std::size_t i = 0; i < N; ++i)
        texts[17 + i] = own[i];
    // Only the pointers are copied; they point to constants that live as long as the program. The
    // array itself has to be kept in a lasting variable, since EnumTable holds a span of it and
    // not a copy.
    return texts;
}

} // namespace ZENTCORE::GDXML::NS_DATATYPES
