// Identifiers of the findings of the one-pass reader, its partition splitter
// and the structure validator. One identifier names one finding whatever the
// variable part of its text.
#pragma once

#include "Diagnostics/ErrorId.h"

// Run-in search. Its stream failures ("input stream is not good()",
// "unsuccessful get()") carry the KLV reader's KLVStreamErrorId.
inline constexpr ErrorId MXFRunInErrorId{"35F80018-D7D4-4657-B884-254F699BC1F7"};

// Partition splitting.
inline constexpr ErrorId MXFByteCountErrorId{"12F0CCE1-5E49-4500-80DC-9189AFCAE3F5"};
inline constexpr ErrorId MXFUnexpectedItemErrorId{"4B03AE10-A00E-4317-AC4B-3951951987E9"};
inline constexpr ErrorId MXFPartitionValueErrorId{"FED111E5-FF73-4C91-A170-F0FEE3D3038E"};
// "invalid random index value" (error) and "incorrect random index value" (warning).
inline constexpr ErrorId MXFRandomIndexValueErrorId{"38344688-34BE-43F1-A04B-6BE924246448"};

// Structure validation.
inline constexpr ErrorId MXFPartitionOrderErrorId{"99266434-0A3E-46B2-8F56-ADDEAAF7D947"};
inline constexpr ErrorId MXFRandomIndexOrderErrorId{"51C524DD-24BF-43A1-9607-A43BBE221DBE"};
inline constexpr ErrorId MXFVersionWarningId{"B06C100D-7381-48EA-B385-B6C96CB6B2D1"};
inline constexpr ErrorId MXFIncompatibleVersionErrorId{"54C62EEC-35F8-4619-B781-422530F98DAC"};
inline constexpr ErrorId MXFThisPartitionWarningId{"E9AAA1C6-C0CA-4B88-9C3E-B3927187A768"};
inline constexpr ErrorId MXFPreviousPartitionWarningId{"83DFD074-2E4D-4DA6-ABBA-B5B51188C387"};
inline constexpr ErrorId MXFFooterPartitionWarningId{"ED96D360-EED9-4A05-B3B3-5D281B6EB85B"};
inline constexpr ErrorId MXFHeaderByteCountKAGWarningId{"D211717B-A767-408F-9B2F-71CF6ACADCEE"};
inline constexpr ErrorId MXFIndexByteCountKAGWarningId{"0CF2302F-1671-4F35-8C6A-D6BE8F376A51"};
inline constexpr ErrorId MXFIndexSIDWarningId{"9B961F8B-0BC4-4214-90C5-D70343563807"};
inline constexpr ErrorId MXFBodySIDWarningId{"953387AB-8713-4F59-9A29-15A94BAE40BC"};
