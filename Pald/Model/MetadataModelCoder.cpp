/*
 * Flattens an object tree into primed sets and a primer. model() walks the tree with a queue,
 * notes a tag for each label it meets, then numbers the labels that have no static tag. The
 * factory supplies both the property tables and the encoded sets, and the target hears the primer
 * before the first set.
 */
#include "Model/MetadataModelCoder.h"

#include <map>

MXFMetadataModelCoder::MXFMetadataModelCoder(MXFMetadataHandler& target, MXFMetadataFactory& factory)
    : target_(target), factory_(factory)
{
}

void MXFMetadataModelCoder::model(std::vector<std::shared_ptr<MetadataRoot>> const& model)
{
    util::assertion_check(model.size() == 1 && model.front() != nullptr && !model.front()->isOwned(), "valid model");

    // Everything is built before the target hears of it, so a failed contract
    // leaves nothing half written.
    std::map<KLVKey, unsigned short> tags;
    std::vector<MXFPrimedSet> sets;
    Children queue{model.front()};
    while (!queue.empty()) {
        std::shared_ptr<MetadataRoot const> const object = queue.front();
        queue.pop_front();
        std::type_info const& type = typeid(*object);
        // This must come before the other factory calls: a model factory fills its type cache
        // here, and the later lookups fail without that entry.
        util::assertion_check(factory_.canHandleType(type), "can handle object");
        for (auto const& [label, tag] : factory_.propertiesForType(type)) {
            // Zero means no static tag. A label first met with 0 takes a later class's nonzero
            // tag, while two different nonzero tags fail.
            unsigned short& chosen = tags[label];
            if (chosen == 0)
                chosen = tag;
            else
                util::assertion_check(tag == 0 || tag == chosen, "consistent primer entry");
        }
        EncodedObject encoded = factory_.encodeObject(object);
        for (auto const& dark : object->getDarkProperties())
            tags[dark.first] = 0;
        sets.push_back(std::move(encoded.set));
        queue.splice(queue.end(), encoded.children);
    }

    std::map<unsigned short, KLVKey> primerMap;
    // Catches two labels that claim the same static tag.
    for (auto const& [label, tag] : tags)
        if (tag != 0)
            util::assertion_check(primerMap.emplace(tag, label).second, "consistent primer entry");
    // Incremented before use, so the first candidate is 0x8000 and the last 0xFFFF. Static tags
    // are stepped over: with 0x8000 taken, the first dynamic tag is 0x8001.
    unsigned counter = 0x7FFF;
    for (auto const& [label, tag] : tags) {
        if (tag != 0)
            continue;
        do {
            util::assertion_check(counter < 0xFFFF, "dynamic tag available");
            ++counter;
        } while (primerMap.count(static_cast<unsigned short>(counter)) != 0);
        primerMap.emplace(static_cast<unsigned short>(counter), label);
    }

    std::vector<std::pair<unsigned short, KLVKey>> const primer(primerMap.begin(), primerMap.end());
    target_.primer(primer);
    for (MXFPrimedSet const& set : sets)
        target_.primedSet(set);
}
