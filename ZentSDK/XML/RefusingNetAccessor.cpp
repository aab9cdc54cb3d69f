// The network accessor of the builds that carry Xerces-C's static archive
// (the disc library and the static tools of the optimised build,
// cmake/StaticTools.cmake): the archive makes its accessor with one
// constructor call, which the link redirects here, so that the curl accessor
// and curl's own libraries (TLS, Kerberos, LDAP and more) are neither linked
// nor loaded at every start. Documents from media are parsed with network
// access off, so nothing is lost: an address that would be fetched is
// refused as a protocol the parser does not support.
//
// Xerces-C's names stay inside the library that carries the archive, as the
// archive's own do.
#pragma GCC visibility push(hidden)
#include <xercesc/util/NetAccessors/Curl/CurlNetAccessor.hpp>
#include <xercesc/util/XMLExceptMsgs.hpp>
#include <xercesc/util/XMLURL.hpp>
#include <xercesc/util/XMLUniDefs.hpp>

#pragma GCC visibility pop

#include <new>

namespace {

using namespace xercesc;

class RefusingNetAccessor final : public XMLNetAccessor {
public:
    XMLCh const* getId() const override { return name; }

    BinInputStream* makeNew(XMLURL const& address, XMLNetHTTPInfo const*) override
    {
        ThrowXMLwithMemMgr1(MalformedURLException, XMLExcepts::URL_UnsupportedProto1, address.getProtocolName(),
                            XMLPlatformUtils::fgMemoryManager);
    }

private:
    static constexpr XMLCh name[] = {chLatin_N, chLatin_o, chLatin_n, chLatin_e, chNull};
};

// Built in the curl accessor's place, in the storage the archive gave it.
static_assert(sizeof(RefusingNetAccessor) <= sizeof(CurlNetAccessor));
static_assert(alignof(RefusingNetAccessor) <= alignof(CurlNetAccessor));

} // namespace

extern "C" __attribute__((visibility("hidden"))) void __wrap__ZN11xercesc_3_215CurlNetAccessorC1Ev(void* storage)
{
    ::new (storage) RefusingNetAccessor();
}
