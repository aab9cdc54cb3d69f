#include "ZentSDK/SDKCommon/SDKPath.h"

#include "ZentSDK/SDKCommon/SDKException.h"

namespace ZENTCORE::PATH {

namespace {

void checkDelimiter(wchar_t delimiter_)
{
    assertionCheck(__FILE__, __LINE__, DEFAULT_PATH_DELIMITER == delimiter_ || SYSTEM_PATH_DELIMITER == delimiter_, -1,
                   "(DEFAULT_PATH_DELIMITER == delimiter_) || (SYSTEM_PATH_DELIMITER == delimiter_)");
}

} // namespace

bool isCanonical(std::wstring const& id)
{
    if (id.size() != 5 || (id[0] != L'C' && id[0] != L'E'))
        return false;
    for (std::size_t i = 1; i < 5; ++i)
        if (id[i] < L'0' || id[i] > L'9')
            return false;
    return id.compare(1, 4, L"0000") != 0;
}

bool isClipId(std::wstring const& id)
{
    return !id.empty() && id[0] == L'C';
}

std::wstring LyrnClipPath(std::wstring const& name, wchar_t delimiter)
{
    checkDelimiter(delimiter);
    return L"/Clip/" + name + L".MXF";
}

std::wstring LyrnProxyPath(std::wstring const& name, wchar_t delimiter)
{
    checkDelimiter(delimiter);
    return L"/Sub/" + name + ProxySuffix;
}

std::wstring LyrnClipNRTMetaPath(std::wstring const& name, wchar_t delimiter)
{
    checkDelimiter(delimiter);
    return L"/Clip/" + name + L"M01.XML";
}

std::wstring LyrnEditlistRelatives(std::wstring const& name, wchar_t delimiter)
{
    checkDelimiter(delimiter);
    return L"/Edit/" + name;
}

} // namespace ZENTCORE::PATH
