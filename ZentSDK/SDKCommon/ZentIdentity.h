// The library's identity: what the header metadata of a synthesized clip
// names as the product that made it, what the library reports as its own
// version, and the drive text written into media profiles. The toolkit
// version and platform of the library are ZentSDKToolkit's.
#pragma once

#include "FrontEnd/PaldToolkitIdentity.h"
#include "KLV/MXFTypes.h"

#include <string>

namespace ZENTCORE::Identity {

// Company, product and version of the clip reader's metadata sources; the
// product name is four characters, the last a space.
inline constexpr wchar_t MetadataCompanyName[] = L"VORN";
inline constexpr wchar_t MetadataProductName[] = L"Opt ";
inline constexpr wchar_t MetadataVersionString[] = L"1.00";

// The library's own company and version; its product name is
// ZentSDKToolkit::productName.
inline constexpr wchar_t LibraryCompanyName[] = L"Vorn";
inline constexpr wchar_t LibraryVersionString[] = L"1.00";

// The model of the external disc drive, with its version.
inline constexpr wchar_t DriveText[] = L"TRX-Q9 ver.1.00";

// A version record of the library that nothing writes.
inline constexpr ProductVersion LibraryVersionRecord{0, 2, 0, 0, 5};

// Company, product and version joined by single spaces: "Vorn ZentSDK 1.00".
inline std::wstring libraryVersionText()
{
    return std::wstring(LibraryCompanyName) + L" " + ZentSDKToolkit::productName + L" " + LibraryVersionString;
}

} // namespace ZENTCORE::Identity
