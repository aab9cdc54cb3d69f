/*
 * These tests pin down the rules that model objects keep about ownership, dark properties,
 * optional properties and default values. Ownership links form a tree: appending or setting a
 * child makes it owned, and getRootOwner climbs to the top of that chain. Broken rules are checked
 * with EXPECT_CONTRACT and the text of the condition, and several tests then check that the
 * refused call changed nothing. The last test replaces the clock and the UUID source before
 * creating objects, since their defaults are drawn at creation.
 */
#include "Foundation/Clock.h"
#include "Foundation/Uuid.h"
#include "KLV/Assertion.h"
#include "Model/ContentStorage.h"
#include "Model/Preface.h"
#include "TestSupport/Contract.h"

#include <gtest/gtest.h>

TEST(MetadataRoot, NewObjectsHaveUniqueIdentitiesAndNoOwner)
{
    auto a = Sequence::create();
    auto b = Sequence::create();
    EXPECT_NE(a->instanceUID(), b->instanceUID());
    EXPECT_FALSE(a->isOwned());
    // An object without an owner is the top of its own chain, so it is returned itself rather than
    // null.
    EXPECT_EQ(a->getRootOwner(), a);
}

TEST(MetadataRoot, OwnershipRules)
{
    auto track = TimelineTrack::create();
    auto sequence = Sequence::create();
    auto clip = SourceClip::create();
    sequence->appendComponent(clip);
    track->setSegment(sequence);
    EXPECT_TRUE(clip->isOwned());
    EXPECT_EQ(clip->getRootOwner(), track);

    // An owned object cannot be adopted twice; nothing changes.
    auto other = TimelineTrack::create();
    // The check comes before any change: other stays empty and the sequence keeps its first owner,
    // as the next two lines confirm.
    EXPECT_CONTRACT(other->setSegment(sequence), "object is not owned");
    EXPECT_EQ(other->segment(), nullptr);
    EXPECT_EQ(sequence->getRootOwner(), track);

    // No object may own the top of its own chain, nor itself.
    auto loop = Sequence::create();
    EXPECT_CONTRACT(loop->appendComponent(loop), "object does not own this");
    auto outer = Sequence::create();
    auto inner = Sequence::create();
    outer->appendComponent(inner);
    // outer already owns inner, so adopting it from below would close a cycle of strong references
    // that could not be released. The check looks at the top of the chain, so it also catches
    // indirect loops.
    EXPECT_CONTRACT(inner->appendComponent(outer), "object does not own this");
    EXPECT_EQ(inner->countComponents(), 0u);

    // Replacing a child releases the old one first.
    auto replacement = Sequence::create();
    track->setSegment(replacement);
    EXPECT_FALSE(sequence->isOwned());
    EXPECT_TRUE(replacement->isOwned());

    // A chain of strong references holds at most 256 objects, whichever end
    // it grows from or however two chains are joined.
    auto chain = [](std::size_t objects) {
        std::vector<std::shared_ptr<Sequence>> links{Sequence::create()};
        while (links.size() < objects) {
            links.push_back(Sequence::create());
            // After the push, the former last link sits at size - 2. It adopts the new one, so the
            // chain grows downwards from links[0].
            links[links.size() - 2]->appendComponent(links.back());
        }
        return links;
    };
    auto const full = chain(MetadataRoot::MaximumOwnershipDepth);
    // full holds 256 objects, so one more below its last link would make 257.
    EXPECT_CONTRACT(full.back()->appendComponent(Sequence::create()), "ownership chain is at most 256 objects deep");
    auto top = Sequence::create();
    // The same limit applies when growing from the top: the new parent has a depth of one, but the
    // chain under it is already 256 deep.
    EXPECT_CONTRACT(top->appendComponent(full.front()), "ownership chain is at most 256 objects deep");
    EXPECT_FALSE(full.front()->isOwned());
    auto const upper = chain(128);
    // Joining adds both lengths: 128 + 129 = 257 is refused, while 128 + 128 = 256 is accepted
    // below.
    EXPECT_CONTRACT(upper.back()->appendComponent(chain(129).front()), "ownership chain is at most 256 objects deep");
    auto const lower = chain(128);
    upper.back()->appendComponent(lower.front());
    EXPECT_EQ(lower.back()->getRootOwner(), upper.front());
    EXPECT_CONTRACT(lower.back()->appendComponent(Sequence::create()), "ownership chain is at most 256 objects deep");
    // Depth counts along one path, not the total number of objects. The new leaf is third from the
    // top, although 256 others already hang in the same tree.
    full[1]->appendComponent(Sequence::create()); // a branch inside the limit
    EXPECT_EQ(full[1]->countComponents(), 2u);

    // outer holds one component, so an insert may use index 0 or 1, where 1 means append. Reading
    // is stricter: with two components, index 2 is already out of range.
    EXPECT_CONTRACT(outer->insertComponent(2, Sequence::create()), "valid index");
    outer->insertComponent(1, Sequence::create());
    EXPECT_EQ(outer->countComponents(), 2u);
    EXPECT_CONTRACT(outer->getComponent(2), "valid index");
}

TEST(MetadataRoot, DarkProperties)
{
    KLVKey const key = createKLVKey(6, 0x0E, 0x2B, 0x34, 1, 1, 1, 1, 0x0F, 0, 0, 0, 0, 0, 0, 1);
    auto owner = Sequence::create();
    auto child = Sequence::create();
    // A dark reference is a strong one, so the child becomes owned just as a regular component
    // does.
    owner->setDarkReference(key, child);
    EXPECT_TRUE(child->isOwned());
    EXPECT_TRUE(owner->isDarkReference(key));
    EXPECT_EQ(owner->getDarkReference<MetadataRoot>(key), child);
    // The typed getter checks the class of the target and refuses a mismatch instead of returning
    // null.
    EXPECT_CONTRACT(owner->getDarkReference<SourceClip>(key), "property is a T reference value");
    EXPECT_CONTRACT(owner->getDarkProperty(key), "property is a non-reference value");

    // Writing plain octets under the same key replaces the reference, which must release the
    // child.
    owner->setDarkProperty(key, {1, 2, 3});
    EXPECT_FALSE(child->isOwned());
    EXPECT_EQ(owner->getDarkProperty(key), (std::vector<unsigned char>{1, 2, 3}));
    EXPECT_CONTRACT(owner->getDarkReference<MetadataRoot>(key), "property is a reference value");
    // Asking about a key that was not set breaks the contract. The answer false is kept for
    // properties that are present and hold a plain value.
    EXPECT_CONTRACT(owner->isDarkReference(KLVKey()), "property is present");
}

TEST(MetadataRoot, OptionalPropertiesAndWeakReferences)
{
    auto preface = Preface::create();
    EXPECT_FALSE(preface->hasObjectModelVersion());
    EXPECT_CONTRACT(preface->objectModelVersion(), "Preface.objectModelVersion is present");
    preface->setObjectModelVersion(1);
    EXPECT_EQ(preface->objectModelVersion(), 1u);
    preface->resetObjectModelVersion();
    EXPECT_FALSE(preface->hasObjectModelVersion());

    {
        // This scope holds the last strong pointer to the package. Once it ends, the weak
        // reference still counts as present but yields null, so callers need to check both.
        auto package = MaterialPackage::create();
        preface->setPrimaryPackage(package);
        EXPECT_FALSE(package->isOwned());
        EXPECT_EQ(preface->primaryPackage(), package);
    }
    EXPECT_TRUE(preface->hasPrimaryPackage());
    EXPECT_EQ(preface->primaryPackage(), nullptr);

    auto storage = ContentStorage::create();
    EXPECT_FALSE(storage->hasEssenceContainerData());
    // An absent optional array differs from an empty one: even counting it is refused. The first
    // successful insert makes it present, and until then index 0 is the one valid position.
    EXPECT_CONTRACT(storage->countEssenceContainerData(), "ContentStorage.essenceContainerData is present");
    EXPECT_CONTRACT(storage->insertEssenceContainerDataItem(1, EssenceContainerData::create()), "valid index");
    storage->insertEssenceContainerDataItem(0, EssenceContainerData::create());
    EXPECT_EQ(storage->countEssenceContainerData(), 1u);
}

TEST(MetadataRoot, DefaultsComeFromTheInjectedSources)
{
    using namespace std::chrono;
    // Both scoped sources must be installed before the first create call, because the objects take
    // their dates and identifiers from them. 1234567890 seconds after the Unix epoch is 2009-02-13
    // 23:31:30 UTC.
    Foundation::ScopedClockSource clock(
        std::make_shared<Foundation::FixedClockSource>(Foundation::TimePoint(seconds(1234567890))));
    Foundation::ScopedUuidSource uuids(std::make_shared<Foundation::SequentialUuidSource>(1));
    auto preface = Preface::create();
    EXPECT_EQ(preface->lastModifiedDate(), (MXFTimestamp{2009, 2, 13, 23, 31, 30, 0}));
    EXPECT_EQ(preface->version(), 258);
    // The source counts from 1 and the preface is created first, so its instance UID ends in 1.
    // Creating another object before it would shift this number.
    EXPECT_EQ(preface->instanceUID()[15], 1);
    auto identification = Identification::create();
    EXPECT_EQ(identification->productUID(), MXFUID(MXFUID::Octets{}));
    EXPECT_NE(identification->thisGenerationUID(), MXFUID(MXFUID::Octets{}));
    auto package = SourcePackage::create();
    EXPECT_EQ(package->packageUID().size(), 32u);
    EXPECT_EQ(package->packageUID()[10], 0x0F);
    auto clip = SourceClip::create();
    EXPECT_EQ(clip->sourcePackageID(), UMID(UMID::Basic));
}
