// Keys and patterns that the KLV layer itself relies on.
#pragma once

#include "KLV/KLVKey.h"

// The fill item that the toolkit writes (version octet 01).
inline constexpr KLVKey FillItemKey =
    createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x01, 0x03, 0x01, 0x02, 0x10, 0x01, 0x00, 0x00, 0x00);

// Fill items of any version: the fill key with its version octet made a wildcard
// (octets 13 to 15 are zero, so they match anything too).
inline constexpr KLVKeyMask FillItemMask = KLVKeyMask(FillItemKey).withWildcard(7);

// Every group (set or pack) key and every wrapper key.
inline constexpr KLVKeyMask GroupMask =
    createKLVKeyMask(0x06, 0x0E, 0x2B, 0x34, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
inline constexpr KLVKeyMask WrapperMask =
    createKLVKeyMask(0x06, 0x0E, 0x2B, 0x34, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
