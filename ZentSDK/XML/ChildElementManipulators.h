// The accessor families of the element classes for their child elements,
// under the names the document gives (X the name part, C the child class,
// m the member):
//   ZENT_XML_CHILD_FAMILY(test, X, C, m)  setX getX testX clearX, for one
//       optional child held as std::shared_ptr<C>; `test` is the verb of
//       the presence test (has, test).
//   ZENT_XML_LIST_FAMILY(X, C, m)         push_backX getX(index) getNumberOfX
//       clearX, for a std::vector<std::shared_ptr<C>> in insertion order.
// An indexed getter that returns a pointer gives an empty one past the end;
// one that returns a reference (Manipulators::at) throws XMLException
// "invalid parameter".
// Documents whose list operations are named otherwise (pushBackRef,
// getRefCount, clearRefs) build them from the single list accessors
// ZENT_XML_LIST_PUSH_BACK, ZENT_XML_LIST_GET, ZENT_XML_LIST_COUNT and
// ZENT_XML_LIST_CLEAR, each of which takes the accessor's full name.
//
//   class DiscMetaElement : public GenericXMLElement {
//   public:
//       ZENT_XML_CHILD_FAMILY(test, MidunIdRefElement, MidunIdRefElement, midunIdRef_)
//       ZENT_XML_LIST_FAMILY(SubTitleElement, SubTitleElement, subTitles_)
//   private:
//       std::shared_ptr<MidunIdRefElement> midunIdRef_;
//       std::vector<std::shared_ptr<SubTitleElement>> subTitles_;
//   };
#pragma once

#include "ZentSDK/XML/XMLException.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace ZENTCORE::GDXML::Manipulators {

template <class C>
std::shared_ptr<C> childAt(std::vector<std::shared_ptr<C>> const& children, std::size_t index)
{
    return index < children.size() ? children[index] : std::shared_ptr<C>();
}

template <class T>
T const& at(std::vector<T> const& entries, std::size_t index)
{
    if (index >= entries.size())
        throw XMLException(__FILE__, __LINE__, "invalid parameter");
    return entries[index];
}

} // namespace ZENTCORE::GDXML::Manipulators

#define ZENT_XML_CHILD_FAMILY(test, X, C, member)                                                                      \
    virtual void set##X(std::shared_ptr<C> const& child) { member = child; }                                          \
    virtual std::shared_ptr<C> get##X() const { return member; }                                                       \
    virtual bool test##X() const { return member != nullptr; }                                                         \
    virtual void clear##X() { member.reset(); }

#define ZENT_XML_LIST_PUSH_BACK(name, C, member)                                                                       \
    virtual void name(std::shared_ptr<C> const& child) { member.push_back(child); }

#define ZENT_XML_LIST_GET(name, C, member)                                                                             \
    virtual std::shared_ptr<C> name(std::size_t index) const                                                           \
    {                                                                                                                  \
        return ::ZENTCORE::GDXML::Manipulators::childAt(member, index);                                                \
    }

#define ZENT_XML_LIST_COUNT(name, member)                                                                              \
    virtual unsigned int name() const { return static_cast<unsigned int>(member.size()); }

#define ZENT_XML_LIST_CLEAR(name, member)                                                                              \
    virtual void name() { member.clear(); }

#define ZENT_XML_LIST_FAMILY(X, C, member)                                                                             \
    ZENT_XML_LIST_PUSH_BACK(push_back##X, C, member)                                                                   \
    ZENT_XML_LIST_GET(get##X, C, member)                                                                               \
    ZENT_XML_LIST_COUNT(getNumberOf##X, member)                                                                        \
    ZENT_XML_LIST_CLEAR(clear##X, member)
