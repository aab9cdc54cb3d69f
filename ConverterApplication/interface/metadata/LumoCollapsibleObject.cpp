/*
 * Answers a pane's collapsed state from the user defaults or its own flag, and derives from it the
 * size the column lays out.
 */
#include "ConverterApplication/interface/metadata/LumoCollapsibleObject.h"

#include "Foundation/UserDefaults.h"

#include <QWidget>

LumoCollapsibleObject::LumoCollapsibleObject(Foundation::UserDefaults* defaults) : defaults_(defaults) {}

Foundation::UserDefaults& LumoCollapsibleObject::defaults() const
{
    return defaults_ ? *defaults_ : Foundation::UserDefaults::standard();
}

bool LumoCollapsibleObject::collapsed() const
{
    if (!name_.empty()) {
        std::string const key = collapsedDefaultsKey(name_);
        // The null test tells a stored false from no entry at all, which leaves the answer to the
        // flag.
        if (!defaults().objectForKey(key).isNull())
            return defaults().boolForKey(key);
    }
    return collapsed_;
}

void LumoCollapsibleObject::setCollapsed(bool collapsed)
{
    collapsed_ = collapsed;
    if (!name_.empty())
        defaults().setObject(Foundation::Value(collapsed), collapsedDefaultsKey(name_));
}

QSizeF LumoCollapsibleObject::size() const
{
    QSizeF size = storedSize_;
    if (content)
        size = QSizeF(content->size());
    if (growable_)
        size.setHeight(minimumHeight_);
    // Comes last so that collapsing wins over growing; the width stays as it was.
    if (collapsed())
        size.setHeight(collapsedHeight_);
    return size;
}
