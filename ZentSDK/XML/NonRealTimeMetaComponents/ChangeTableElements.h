// The timed change tables of a clip's non-real-time metadata: the timecode
// changes (LtcChangeTable) and the changes of the body UMID's four parts,
// the basic UMID and the When (8 bytes), Where and Who (12 bytes each)
// parts of an extended UMID's source pack. Each entry takes effect at its
// frame: <LtcChange frameCount="0" value="8 digits" status="increment"/>.
#pragma once

#include "ZentSDK/XML/AttributeManipulators.h"
#include "ZentSDK/XML/ChildElementManipulators.h"
#include "ZentSDK/XML/DataTypes/BooleanType.h"
#include "ZentSDK/XML/DataTypes/GenericDataTypeInterface.h"
#include "ZentSDK/XML/DataTypes/HexBinaryType.h"
#include "ZentSDK/XML/DataTypes/IntegerType.h"
#include "ZentSDK/XML/DataTypes/UmidType.h"
#include "ZentSDK/XML/GenericXMLElement.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/AttributeTable.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/BodyUmidChangeStatusType.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/BodyUmidWhenChangeStatusType.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/LtcChangeStatusType.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/NonRealTimeMetaNames.h"

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ZENTCORE::GDXML::NS_NRTMETA {

// An entry of any change table: frameCount="frame" always, value="..." when
// set, status="..." always. The base sees its kind's value and status
// objects through pointers into the same object, set by the kind's
// constructor; so an entry is never copied (a copy would point into the
// original).
class GenericChangeElement : public AttributesOnlyElement<GenericChangeElement> {
public:
    ~GenericChangeElement() override;
    GenericChangeElement(GenericChangeElement const&) = delete;
    GenericChangeElement& operator=(GenericChangeElement const&) = delete;

    ZENT_XML_VALUE_FAMILY(FrameCount, frameCount_, IntegerType<unsigned int>, unsigned int)
    virtual bool isValueEmpty() const { return valueObject_->isEmpty(); }
    virtual void clearValue() { valueObject_->clear(); }
    // A refused text leaves the value as it was.
    virtual void setValue(std::wstring const& text) { setValueText_(*valueObject_, text); }
    virtual std::wstring getValueAsString() const { return valueObject_->toString(); }
    virtual bool isStatusEmpty() const { return statusObject_->isEmpty(); }
    virtual void clearStatus() { statusObject_->clear(); }
    virtual void setStatus(std::wstring const& text) { setStatusText_(*statusObject_, text); }
    virtual std::wstring getStatusAsString() const { return statusObject_->toString(); }

    static std::span<AttributeRow<GenericChangeElement> const> attributeTable();

protected:
    // `value` and `status` are members of the kind, not yet constructed here:
    // only their addresses are kept.
    template <class Value, class Status>
    GenericChangeElement(std::wstring name, Value& value, Status& status)
        : AttributesOnlyElement(std::move(name)), valueObject_(&value), statusObject_(&status), setValueText_(&parseInto<Value>),
          setStatusText_(&parseInto<Status>)
    {
    }

private:
    template <class T>
    static void parseInto(GenericDataTypeInterface& member, std::wstring const& text)
    {
        Manipulators::setFromText(static_cast<T&>(member), text);
    }

    IntegerType<unsigned int> frameCount_;
    GenericDataTypeInterface* valueObject_;
    GenericDataTypeInterface* statusObject_;
    void (*setValueText_)(GenericDataTypeInterface&, std::wstring const&);
    void (*setStatusText_)(GenericDataTypeInterface&, std::wstring const&);
};

// The status accessors of a change kind whose status is of type Status.
#define ZENT_NRT_CHANGE_STATUS(Status)                                                                                 \
    ZENT_XML_SET_COPY(setStatus, status_, Status)                                                                      \
    ZENT_XML_SET_RAW(setStatus, status_, decltype(std::declval<Status>().getValue()))                                  \
    ZENT_XML_GET_OBJECT(getStatus, status_, Status)                                                                    \
    ZENT_XML_GET_RAW(getStatusValue, status_, decltype(std::declval<Status>().getValue()))

// A change kind whose value is N bytes (LtcChange, BodyUmidWhen/Where/Who).
template <std::size_t N, class Status>
class HexChangeElement : public GenericChangeElement {
public:
    ~HexChangeElement() override = default;

    using GenericChangeElement::setStatus;
    using GenericChangeElement::setValue;
    ZENT_XML_SET_COPY(setValue, value_, HexBinaryType<N>)
    ZENT_XML_SET_BYTES(setValue, value_)
    ZENT_XML_SET_VECTOR(setValue, value_)
    ZENT_XML_GET_OBJECT(getValue, value_, HexBinaryType<N>)
    ZENT_XML_GET_VECTOR(getValueAsVector, value_)
    ZENT_XML_GET_RAW(getValueValue, value_, unsigned char const*)
    ZENT_NRT_CHANGE_STATUS(Status)

protected:
    explicit HexChangeElement(std::wstring name) : GenericChangeElement(std::move(name), value_, status_) {}

private:
    HexBinaryType<N> value_;
    Status status_;
};

// The timecode from its frame on: four bytes of a timecode with its flags.
class LtcChangeElement : public HexChangeElement<4, LtcChangeStatusType> {
public:
    LtcChangeElement();
    ~LtcChangeElement() override;
};

class BodyUmidBasicChangeElement : public GenericChangeElement {
public:
    BodyUmidBasicChangeElement();
    ~BodyUmidBasicChangeElement() override;

    using GenericChangeElement::setStatus;
    using GenericChangeElement::setValue;
    ZENT_XML_SET_COPY(setValue, value_, UmidType)
    ZENT_XML_SET_RAW(setValue, value_, UMID const&)
    ZENT_XML_GET_OBJECT(getValue, value_, UmidType)
    ZENT_XML_GET_RAW(getValueValue, value_, UMID)
    ZENT_NRT_CHANGE_STATUS(BodyUmidChangeStatusType)

private:
    UmidType value_;
    BodyUmidChangeStatusType status_;
};

class BodyUmidWhenChangeElement : public HexChangeElement<8, BodyUmidWhenChangeStatusType> {
public:
    BodyUmidWhenChangeElement();
    ~BodyUmidWhenChangeElement() override;
};

class BodyUmidWhereChangeElement : public HexChangeElement<12, BodyUmidChangeStatusType> {
public:
    BodyUmidWhereChangeElement();
    ~BodyUmidWhereChangeElement() override;
};

class BodyUmidWhoChangeElement : public HexChangeElement<12, BodyUmidChangeStatusType> {
public:
    BodyUmidWhoChangeElement();
    ~BodyUmidWhoChangeElement() override;
};

// A table of entries of any change kind, written in order between its start
// and end tags (also when it has none); empty pointers are skipped.
class GenericChangeTableElement : public GenericXMLElement {
public:
    explicit GenericChangeTableElement(std::wstring name);
    ~GenericChangeTableElement() override;
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_XML_LIST_FAMILY(Change, GenericChangeElement, changes_)

private:
    std::vector<std::shared_ptr<GenericChangeElement>> changes_;
};

// The entries of one kind C: appended as changes, read back as C (an empty
// pointer for an entry of another kind, or past the count), counted and
// cleared as all changes.
#define ZENT_NRT_CHANGES_OF(X, C)                                                                                      \
    virtual void push_back##X(std::shared_ptr<C> const& change) { push_backChange(change); }                          \
    virtual std::shared_ptr<C> get##X(std::size_t index) const                                                         \
    {                                                                                                                  \
        return std::dynamic_pointer_cast<C>(getChange(index));                                                         \
    }                                                                                                                  \
    virtual unsigned int getNumberOf##X() const { return getNumberOfChange(); }                                        \
    virtual void clear##X() { clearChange(); }

// <LtcChangeTable tcFps="30" halfStep="false"> its LtcChanges
// </LtcChangeTable>: halfStep only when set; an entry of another kind is
// counted but not written.
class LtcChangeTableElement : public GenericChangeTableElement {
public:
    LtcChangeTableElement();
    ~LtcChangeTableElement() override;
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_XML_VALUE_FAMILY(TcFps, tcFps_, IntegerType<unsigned char>, unsigned char)
    ZENT_XML_VALUE_FAMILY(HalfStep, halfStep_, BooleanType, bool)
    ZENT_NRT_CHANGES_OF(LtcChange, LtcChangeElement)

    static std::span<AttributeRow<LtcChangeTableElement> const> attributeTable();

private:
    IntegerType<unsigned char> tcFps_;
    BooleanType halfStep_;
};

class BodyUmidBasicChangeTableElement : public GenericChangeTableElement {
public:
    BodyUmidBasicChangeTableElement();
    ~BodyUmidBasicChangeTableElement() override;

    ZENT_NRT_CHANGES_OF(BodyUmidBasicChange, BodyUmidBasicChangeElement)
};

class BodyUmidWhenChangeTableElement : public GenericChangeTableElement {
public:
    BodyUmidWhenChangeTableElement();
    ~BodyUmidWhenChangeTableElement() override;

    ZENT_NRT_CHANGES_OF(BodyUmidWhenChange, BodyUmidWhenChangeElement)
};

class BodyUmidWhereChangeTableElement : public GenericChangeTableElement {
public:
    BodyUmidWhereChangeTableElement();
    ~BodyUmidWhereChangeTableElement() override;

    ZENT_NRT_CHANGES_OF(BodyUmidWhereChange, BodyUmidWhereChangeElement)
};

class BodyUmidWhoChangeTableElement : public GenericChangeTableElement {
public:
    BodyUmidWhoChangeTableElement();
    ~BodyUmidWhoChangeTableElement() override;

    ZENT_NRT_CHANGES_OF(BodyUmidWhoChange, BodyUmidWhoChangeElement)
};

} // namespace ZENTCORE::GDXML::NS_NRTMETA
