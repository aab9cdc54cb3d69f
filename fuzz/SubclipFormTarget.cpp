// Subclips restored from property-list bytes, as stored subclips are read
// back: the form read, the subclip made and restored from it, every value
// asked for, and the subclip written as a form and archived again.
#include "ConverterLibrary/LumoSubclip.h"

#include "Foundation/PropertyList.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::optional<Foundation::Value> const read = Foundation::PropertyList::fromData({data, size});
    if (!read || !read->is<Foundation::Dictionary>())
        return 0;
    Foundation::Dictionary const& form = read->as<Foundation::Dictionary>();
    std::shared_ptr<LumoSubclip> const subclip = LumoSubclip::subclipWithDictionary(form);
    subclip->fromPropertyListForm(form, 1);
    if (subclip->frameIn() && subclip->frameOut())
        (void)subclip->duration();
    (void)subclip->indexAsInt();
    (void)subclip->enabledAsBool();
    (void)subclip->editableAsBool();
    (void)subclip->displayOrderAsLongLong();
    (void)subclip->displayIn();
    (void)subclip->timeInAsQTTime();
    (void)subclip->valueForKeyPath("displayIn.x.y");
    (void)subclip->valueForKey("enabled");
    Foundation::Dictionary const again = subclip->propertyListForm();
    (void)Foundation::PropertyList::toData(Foundation::Value(again), Foundation::PropertyList::Format::XML);
    LumoSubclip const unarchived(LumoDictionary::propertiesFromArchive(subclip->archive()));
    (void)unarchived.timeOutAsQTTime();
    return 0;
}
