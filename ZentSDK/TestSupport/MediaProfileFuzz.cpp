/*
 * Aborts when a media profile read from the bytes is written, reread and written differently.
 */
#include "MediaProfileFuzz.h"

#include "DocumentFuzz.h"

#include "ZentSDK/XML/MediaProfileManager.h"

int fuzzMediaProfile(std::uint8_t const* data, std::size_t size)
{
    // Writing defaults to MayFail, so a tree that cannot be written passes.
    return DocumentFuzz::readsBack<ZENTCORE::GDXML::MediaProfileManager>(data, size);
}
