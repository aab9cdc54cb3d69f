// Encoding a model into local sets and decoding them back, with references
// resolved the way the model parser does, for tests of the set classes.
#pragma once

#include "Model/AncillaryDescriptors.h"
#include "Model/ModelFactory.h"
#include "TestSupport/Hex.h"
#include "TestSupport/KLVRecorder.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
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

// A model factory over other model factories, the way the toolkit nests them.
class NestedModelFactory : public MXFMetadataModelFactory {
public:
    explicit NestedModelFactory(Factories factories) : factories_(std::move(factories)) {}
    Factories const& getFactories() override { return factories_; }

private:
    Factories factories_;
};

// The format, AES3 and MPEG model factories, and the ANC/VBI one when asked.
inline std::shared_ptr<NestedModelFactory> makeToolkitFactory(bool withAncillary)
{
    MXFMetadataModelFactory::Factories factories{std::make_shared<MXFFormatMetadataModelFactory>(),
                                                 std::make_shared<MXFAES3MetadataModelFactory>(),
                                                 std::make_shared<MXFMPEGMetadataModelFactory>()};
    if (withAncillary)
        factories.push_back(std::make_shared<MXFVBIANCMetadataModelFactory>());
    return std::make_shared<NestedModelFactory>(std::move(factories));
}

// The texts a RecordingErrorHandler records for the reports of class factories.
inline std::string missingReport(std::string const& name)
{
    return "error(6F1200B3-CA1B-46E9-9813-47C4806FC9EC, missing " + name + ")";
}
inline std::string invalidReport(std::string const& name, std::string const& condition)
{
    return "error(A8F1F360-BB0D-437E-A293-749F44B8F9B2, invalid " + name + " value - assertion failure: " + condition +
           ")";
}

// One property of a set: its value as hexadecimal text, or absent.
struct PropertyEdit {
    KLVKey property;
    std::optional<std::string> value;
};
inline constexpr std::nullopt_t absent = std::nullopt;

// The set of a new object, changed by the edits, is decoded with the given
// reports; encoding the decoded object writes the `rewritten` values.
struct EditCase {
    char const* name;
    std::shared_ptr<MetadataRoot> object;
    std::vector<PropertyEdit> edits;
    std::vector<std::string> reports;
    std::vector<PropertyEdit> rewritten;
};

inline std::shared_ptr<MetadataRoot> checkEditCase(MXFMetadataFactory& factory, EditCase const& c)
{
    SCOPED_TRACE(c.name);
    auto errors = std::make_shared<RecordingErrorHandler>();
    factory.setErrorHandler(errors);
    EXPECT_TRUE(factory.canHandleType(typeid(*c.object)));
    MXFPrimedSet set = factory.encodeObject(c.object).set;
    for (PropertyEdit const& edit : c.edits) {
        if (edit.value)
            set.properties[edit.property] = hexBytes(*edit.value);
        else
            set.properties.erase(edit.property);
    }
    EXPECT_TRUE(factory.canHandleSetKey(set.key));
    std::shared_ptr<MetadataRoot> const decoded = factory.createObject(set).object;
    EXPECT_EQ(errors->events, c.reports);
    EXPECT_EQ(typeid(*decoded), typeid(*c.object));
    PropertyValues const written = factory.encodeObject(decoded).set.properties;
    for (PropertyEdit const& expected : c.rewritten) {
        auto const found = written.find(expected.property);
        if (!expected.value)
            EXPECT_TRUE(found == written.end()) << toString(expected.property);
        else if (found == written.end())
            ADD_FAILURE() << toString(expected.property) << " not written";
        else
            EXPECT_EQ(hexText(found->second), hexText(hexBytes(*expected.value))) << toString(expected.property);
    }
    factory.setErrorHandler(nullptr);
    return decoded;
}
