// Texts shared by the documents of the layer. They are constants, not
// objects built at load time, so any code may use them at any time.
#pragma once

#include "ZentSDK/SDKCommon/SDKPath.h"

namespace ZENTCORE::GDXML {

// File-name suffix of a clip's proxy sub-stream file.
inline constexpr auto const& ProxySuffix = ZENTCORE::PATH::ProxySuffix;

// Namespace of a clip's non-real-time metadata document.
inline constexpr wchar_t NonRealTimeMetaNamespace[] = L"urn:schemas-glimmerDisc:nonRealTimeMeta";
// Namespace of the library elements shared by the disc documents ("lib").
inline constexpr wchar_t LibraryNamespace[] = L"urn:schemas-glimmerDisc:lib";

} // namespace ZENTCORE::GDXML
