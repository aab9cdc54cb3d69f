// What every attribute and text value of the disc documents offers: its
// document text, parsing that text, whether a value is held, and forgetting
// it. Failures are XMLException with fixed messages; reading an unset value
// throws "value is not set".
#pragma once

#include <string>

namespace ZENTCORE::GDXML {

class GenericDataTypeInterface {
public:
    virtual ~GenericDataTypeInterface() = default;
    virtual std::wstring toString() const = 0;
    virtual void fromString(std::wstring const& text) = 0;
    virtual bool isEmpty() const = 0;
    virtual void clear() = 0;
};

} // namespace ZENTCORE::GDXML
