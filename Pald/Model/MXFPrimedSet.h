// One header-metadata local set after its local tags were replaced by the
// labels of the primer: the set key and the property values in label order.
#pragma once

#include "KLV/KLVKey.h"

#include <map>
#include <vector>

using PropertyValues = std::map<KLVKey, std::vector<unsigned char>>;

struct MXFPrimedSet {
    KLVKey key;
    PropertyValues properties;

    friend bool operator==(MXFPrimedSet const&, MXFPrimedSet const&) = default;
};
