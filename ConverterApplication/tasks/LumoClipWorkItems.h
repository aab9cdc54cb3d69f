// The kinds of item a source schedules for a clip: reading its metadata,
// filling its information (metadata and thumbnail), making its preview. A
// source asks its worker whether one of a kind is queued or running before
// it schedules another; the items' work comes with their own classes.
#pragma once

#include "ConverterApplication/tasks/LumoWorkItem.h"

class LumoMetadataWorkItem : public LumoWorkItem {
    LUMO_WORK_ITEM_CLASS(LumoMetadataWorkItem, LumoWorkItem)
public:
    using LumoWorkItem::LumoWorkItem;
};

class LumoClipInfoWorkItem : public LumoWorkItem {
    LUMO_WORK_ITEM_CLASS(LumoClipInfoWorkItem, LumoWorkItem)
public:
    using LumoWorkItem::LumoWorkItem;
};

class LumoPreviewWorkItem : public LumoWorkItem {
    LUMO_WORK_ITEM_CLASS(LumoPreviewWorkItem, LumoWorkItem)
public:
    using LumoWorkItem::LumoWorkItem;
};
