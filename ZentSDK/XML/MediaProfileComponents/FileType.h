// The format of a file that the media profile lists.
#pragma once

#include "ZentSDK/XML/DataTypes/DataTypeTexts.h"
#include "ZentSDK/XML/DataTypes/GenericEnumDataType.h"

#include <cstdint>

namespace ZENTCORE::GDXML::NS_MEDIAPRO {

namespace NS_FILETYPE {

// Numbering from 1 leaves 0 for the unset state and ties each value to the text one place lower in
// Texts: FILETYPE_MXF (1) to Texts[0], FILETYPE_PPN (7) to Texts[6]. A new format must take the
// same position in both lists.
enum FileTypeValue : std::uint32_t {
    FILETYPE_NOT_SET = 0,
    FILETYPE_MXF = 1,
    FILETYPE_XML,
    FILETYPE_BIM,
    FILETYPE_KLV,
    FILETYPE_GD_EDL,
    FILETYPE_MP4,
    FILETYPE_PPN,
};

inline constexpr wchar_t const* Texts[] = {
    L"MXF", L"XML", L"BiM", L"KLV", NS_DATATYPES::DT_GLIMMERDISCDOC_GD_EDL, L"MP4", L"PPN",
};
inline constexpr EnumTable Table{.texts = Texts, .invalidPrefix = L"fileType=\""};

} // namespace NS_FILETYPE

class FileType : public EnumeratedType<NS_FILETYPE::FileTypeValue, NS_FILETYPE::Table> {
public:
    using EnumeratedType::EnumeratedType;
};

} // namespace ZENTCORE::GDXML::NS_MEDIAPRO
