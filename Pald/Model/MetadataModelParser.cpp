/*
 * Builds the object graph set by set. Each new object first satisfies the references that were
 * waiting for its instance UID, then its own references are tried against the objects already
 * read. What cannot be resolved stays pending until endMetadata() reports it and passes on the
 * objects that nobody owns. startMetadata() must open each region, because it drops the state of
 * the one before.
 */
#include "Model/MetadataModelParser.h"

#include <algorithm>

MXFMetadataModelParser::MXFMetadataModelParser(MXFMetadataModelHandler& handler, MXFMetadataFactory& factory)
    : handler_(handler), factory_(factory)
{
}

void MXFMetadataModelParser::warning(ErrorId const& id, std::string const& text)
{
    if (errorHandler_ != nullptr)
        errorHandler_->warning(id, text);
}

void MXFMetadataModelParser::error(ErrorId const& id, std::string const& text)
{
    if (errorHandler_ != nullptr)
        errorHandler_->error(id, text);
}

void MXFMetadataModelParser::startMetadata()
{
    model_.clear();
    pending_.clear();
    objects_.clear();
    handler_.startMetadata();
}

void MXFMetadataModelParser::primer(std::vector<std::pair<unsigned short, KLVKey>> const&) {}

// With a model factory this question also fills the key cache that createObject() depends on, so
// it has to be asked before primedSet() gets a set with that key.
bool MXFMetadataModelParser::wantsSet(KLVKey const& key)
{
    bool const known = factory_.canHandleSetKey(key);
    if (!known)
        warning(UnrecognizedSetErrorId, "unrecognized (dark) metadata - " + toString(key));
    return known;
}

bool MXFMetadataModelParser::resolve(dangling_ref_base& record, bool backward,
                                     std::shared_ptr<MetadataRoot> const& target)
{
    // Checked before the setter runs, so a second strong reference cannot take the object from its
    // first owner.
    if (record.isStrong() && target->isOwned()) {
        error(ReferencedObjectOwnedErrorId, "referenced object is already owned");
        return false;
    }
    if (record.isStrong() && backward)
        warning(BackwardStrongReferenceErrorId, "backward strong reference");
    try {
        // The record checks the target's type and the setter checks ownership, so a wrong class, a
        // cycle or too deep a chain ends up in the catch below.
        record.resolve(target);
    } catch (util::assertion_failure const& failure) {
        error(InvalidReferenceErrorId, std::string("invalid reference - ") + failure.what());
        return false;
    }
    return true;
}

void MXFMetadataModelParser::primedSet(MXFPrimedSet const& set)
{
    CreatedObject created = factory_.createObject(set);
    util::assertion_check(created.object != nullptr, "factory has created object");
    std::shared_ptr<MetadataRoot> const& object = created.object;

    // The first object keeps the UID. A duplicate is never a target, but its own references are
    // still resolved below.
    if (!objects_.emplace(object->instanceUID(), object).second) {
        error(DuplicateInstanceUIDErrorId, "duplicate MetadataRoot.instanceUID");
        model_.push_back(object);
    } else {
        auto [first, last] = pending_.equal_range(object->instanceUID());
        while (first != last) {
            // A refused record stays in pending_ and is not tried again, since another object with
            // this UID would be a duplicate.
            if (resolve(*first->second, false, object))
                first = pending_.erase(first);
            else
                ++first;
        }
        if (!object->isOwned())
            model_.push_back(object);
    }

    for (auto& [uid, record] : created.references) {
        // Filed before the lookup, so that a failed attempt remains as dangling. Erasing by
        // iterator spares other records with the same UID.
        auto const inserted = pending_.emplace(uid, record);
        auto const target = objects_.find(uid);
        if (target != objects_.end() && resolve(*record, true, target->second))
            pending_.erase(inserted);
    }
}

void MXFMetadataModelParser::endMetadata()
{
    if (!pending_.empty())
        warning(DanglingReferencesErrorId, "model has dangling references");
    // The front is the first set of the region, as nothing could be pending when it arrived. If a
    // later set B strongly refers to it, it is owned by now: the error is raised, and B moves up.
    if (!model_.empty() && model_.front()->isOwned())
        error(FirstObjectNotRootErrorId, "first object is not model root");
    std::erase_if(model_, [](std::shared_ptr<MetadataRoot> const& object) { return object->isOwned(); });
    // Still handed on, but a handler such as MXFMetadataModelCoder accepts exactly one object.
    if (model_.size() > 1)
        warning(UnreferencedObjectsErrorId, "unreferenced objects");
    if (!model_.empty())
        handler_.model(model_);
    handler_.endMetadata();
}
