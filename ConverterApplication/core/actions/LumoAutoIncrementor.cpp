/*
 * Counts a metadata field up across the selected clips. The title and creator actions share one
 * helper, which gathers the clips' display metadata, picks the starting text and hands both to a
 * LumoAutoIncrementor. That splits the text into a prefix and a trailing number, works out one
 * value per object and sets the values in selection order.
 */
#include "ConverterApplication/core/actions/LumoAutoIncrementor.h"
#include "ConverterApplication/core/actions/LumoActionsCategory.h"

#include "ConverterApplication/core/media/clips/LumoClipDisplayMetadata.h"
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/actions/LumoAppDelegateServices.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "ConverterLibrary/UTF16Text.h"
#include "Foundation/Exception.h"

#include <algorithm>
#include <cstdint>

namespace {

// The number written in ASCII digits, plus n (a count of clips).
std::string autoIncrementAdded(std::string digits, std::uint64_t n)
{
    std::uint64_t carry = n;
    // Adds from the last digit as on paper and stops once nothing is carried: "199" plus 2 becomes
    // "201".
    for (std::size_t position = digits.size(); position-- > 0 && carry != 0;) {
        carry += std::uint64_t(digits[position] - '0');
        digits[position] = char('0' + carry % 10);
        carry /= 10;
    }
    // A carry left over grows the number: "99" plus 1 leaves "00" and a carry of 1, giving "100".
    for (; carry != 0; carry /= 10)
        digits.insert(digits.begin(), char('0' + carry % 10));
    return digits;
}

} // namespace

std::vector<std::string> LumoAutoIncrementor::numberedValues(std::optional<std::string> const& value, std::size_t count)
{
    std::string const text = value.value_or("");
    std::optional<std::string> const suffix = LumoExtensions::numericSuffix(text);
    std::string const prefix = text.substr(0, text.size() - (suffix ? suffix->size() : 0));
    // The suffix's digits as ASCII, and its leading zeros.
    std::string digits;
    std::size_t leadingZeros = 0;
    if (suffix) {
        std::u16string const units = UTF16Text::fromUTF8(*suffix);
        // Walks backwards by code point, not by UTF-16 unit, since a digit outside ASCII may take
        // two units.
        for (std::size_t end = units.size(); end > 0;) {
            std::size_t begin = 0;
            digits.insert(digits.begin(), char('0' + LumoExtensions::decimalDigitValue(
                                                         UTF16Text::codePointBefore(units, end, begin))));
            end = begin;
        }
        leadingZeros = std::min(digits.find_first_not_of('0'), digits.size());
    }
    // "07" has one leading zero, so the width is 2 and the values run 07, 08, 09, 10. Without
    // leading zeros nothing is padded.
    std::size_t const width = leadingZeros == 0 ? 0 : leadingZeros + 1;
    // Text without a number, or with zeros alone, counts from "0": "Take" gives Take0, Take1 for
    // two clips.
    std::string const start = leadingZeros == digits.size() ? std::string("0") : digits.substr(leadingZeros);

    std::vector<std::string> values;
    for (std::size_t i = 0; i < count; ++i) {
        // Several objects start at the number itself, while a single one gets the next: "Shot 7"
        // alone becomes "Shot 8".
        std::string number = autoIncrementAdded(start, count == 1 ? 1 : i);
        if (number.size() < width)
            number.insert(0, width - number.size(), '0');
        values.push_back(prefix + number);
    }
    return values;
}

void LumoAutoIncrementor::autoIncrementValue(std::optional<std::string> const& value, std::string const& keyPath)
{
    std::vector<std::string> const values = numberedValues(value, objects_.size());
    for (std::size_t i = 0; i < objects_.size(); ++i) {
        LumoDisplayMetadata* const object = objects_[i];
        // A null object still uses up its number, so the later ones keep theirs.
        if (object == nullptr)
            continue;
        object->willChangeValueForKey(keyPath);
        object->setValue(Foundation::Value(values[i]), keyPath);
        object->didChangeValueForKey(keyPath);
    }
}

void LumoActionsCategory::autoIncrementMetadataTitle()
{
    private_autoIncrementMetadataKeyPath("MXFClipDisplayTitle");
}

void LumoActionsCategory::autoIncrementMetadataCreator()
{
    private_autoIncrementMetadataKeyPath("MXFClipDisplayCreator");
}

void LumoActionsCategory::autoIncrementMetadataFilename()
{
    Foundation::log("Not implemented");
}

void LumoActionsCategory::private_autoIncrementMetadataKeyPath(std::string const& keyPath)
{
    // This list owns the clips behind the raw pointers collected below, so it must outlive the
    // incrementor's work.
    LumoAppDelegateServices::Clips const clips = services_.currentlySelectedFiles();
    std::vector<LumoDisplayMetadata*> objects;
    for (std::shared_ptr<LumoMediaObject> const& clip : clips)
        if (clip)
            objects.push_back(&clip->displayProperties());
    if (objects.empty())
        return;
    std::optional<std::string> start;
    if (std::optional<Foundation::Value> const current = objects.front()->valueForKeyPath(keyPath);
        current && current->is<std::string>())
        start = current->as<std::string>();
    // Text still being edited wins over the stored value. The suffix match allows for a binding
    // that puts a longer path before the key.
    if (std::optional<LumoAppDelegateServices::EditedControl> const edited = services_.lastEditedControl();
        edited && edited->boundKeyPath.ends_with(keyPath))
        start = edited->text;
    LumoAutoIncrementor(std::move(objects)).autoIncrementValue(start, keyPath);
}
