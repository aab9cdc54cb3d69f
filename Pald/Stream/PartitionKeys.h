// Recognising the keys of partition packs and of the random index pack.
#pragma once

#include "KLV/Assertion.h"
#include "KLV/KLVKey.h"
#include "Labels/CommonLabels.h"

// 06.0E.2B.34.02.05.01.01.0D.01.02.01.01.kk.ss.00 with kk 02 header, 03 body,
// 04 footer and ss 01 to 04 (open or closed, incomplete or complete).
constexpr bool isPartitionPackKey(KLVKey const& key)
{
    for (std::size_t i = 0; i < 13; ++i)
        if (key[i] != HeaderClosedCompletePartitionPackKey[i])
            return false;
    return key[13] >= 0x02 && key[13] <= 0x04 && key[14] >= 0x01 && key[14] <= 0x04 && key[15] == 0x00;
}

constexpr bool isRandomIndexPackKey(KLVKey const& key)
{
    return key == RandomIndexPackKey;
}

// The kind tests require a partition pack key.
inline bool isHeaderPartitionKey(KLVKey const& key)
{
    util::assertion_check(isPartitionPackKey(key), "valid partition key");
    return key[13] == 0x02;
}

inline bool isBodyPartitionKey(KLVKey const& key)
{
    util::assertion_check(isPartitionPackKey(key), "valid partition key");
    return key[13] == 0x03;
}

inline bool isFooterPartitionKey(KLVKey const& key)
{
    util::assertion_check(isPartitionPackKey(key), "valid partition key");
    return key[13] == 0x04;
}
