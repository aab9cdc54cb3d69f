// Encoding a model into local sets and decoding them back, with references
// resolved the way the model parser does, for tests of the set classes.
#pragma once

#include "Model/ModelFactory.h"

#include <map>
#include <vector>

// Every set reachable from the root, in breadth-first order.
inline std::vector<MXFPrimedSet> encodeModel(MXFMetadataFactory& factory, std::shared_ptr<MetadataRoot const> root)
{
    std::vector<MXFPrimedSet> sets;
    Children queue{root};
    while (!queue.empty()) {
        std::shared_ptr<MetadataRoot const> object = queue.front();
        queue.pop_front();
        util::assertion_check(factory.canHandleType(typeid(*object)), "can handle object");
        EncodedObject encoded = factory.encodeObject(object);
        sets.push_back(encoded.set);
        queue.splice(queue.end(), encoded.children);
    }
    return sets;
}

// Decodes the sets and resolves every reference; the first set's object is the root.
inline std::shared_ptr<MetadataRoot> decodeModel(MXFMetadataFactory& factory, std::vector<MXFPrimedSet> const& sets)
{
    std::map<MXFUID, std::shared_ptr<MetadataRoot>> objects;
    DanglingReferences pending;
    std::shared_ptr<MetadataRoot> root;
    for (MXFPrimedSet const& set : sets) {
        if (!factory.canHandleSetKey(set.key))
            continue;
        CreatedObject created = factory.createObject(set);
        objects.emplace(created.object->instanceUID(), created.object);
        if (!root)
            root = created.object;
        pending.merge(created.references);
    }
    for (auto& [uid, record] : pending)
        record->resolve(objects.at(uid));
    return root;
}
