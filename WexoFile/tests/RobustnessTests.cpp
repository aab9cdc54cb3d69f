// Every card fixture cut short and with single bytes changed: the reader
// answers with its exception (or its contract failure for a rate the
// cadence does not know) or reads, and never crashes, hangs or makes an
// allocation that the file's size does not bound. The sanitizers watch
// the reads; this executable's operator new records the largest block.
#include "WexoFile/WexoFileClip.h"
#include "WexoFile/tests/CardFixtures.h"
#include "ZentSDK/XML/ParserSupport/StdInputStream.h"

#include "KLV/Assertion.h"
#include "TestSupport/AtomWalker.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <random>

namespace {
std::atomic<bool> watching{false};
std::atomic<std::size_t> largest{0};
} // namespace

// The replacements pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    if (watching.load(std::memory_order_relaxed)) {
        std::size_t seen = largest.load(std::memory_order_relaxed);
        while (size > seen && !largest.compare_exchange_weak(seen, size)) {
        }
    }
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void operator delete(void* block) noexcept
{
    std::free(block);
}
void operator delete[](void* block) noexcept
{
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}

using namespace nsWexoFile;
using nsWexoException::WexoException;

namespace {

// Opens, indexes and reads the damaged file as a client would; a failure
// is either the reader's exception or its rate contract.
void readDamaged(std::string const& path)
{
    WexoFileClip clip(std::wstring(path.begin(), path.end()), L"");
    try {
        clip.Open();
        clip.InitialiseEssence();
        auto video = std::make_shared<WexoFileBuffer>();
        std::vector<std::shared_ptr<WexoFileBuffer>> audio;
        for (unsigned c = 0; c < clip.NumberOfChannels(); ++c)
            audio.push_back(std::make_shared<WexoFileBuffer>());
        nsFrameParameters::FrameParameters p;
        for (unsigned n = 0; n < clip.NumberOfFrames(); ++n) {
            clip.GetFrameParameters(n, PaldEssenceFormat::MPEGHD, p);
            if (n % 7 == 0 || n + 1 == clip.NumberOfFrames()) {
                try {
                    clip.GetFrameData(n, PaldEssenceFormat::MPEGHD, video, audio);
                } catch (WexoException const& failure) {
                    EXPECT_EQ(failure.code(), -301);
                }
            }
        }
        clip.DurationInFrames();
        clip.OriginInFrames();
    } catch (WexoException const&) {
    } catch (util::assertion_failure const& failure) {
        EXPECT_STREQ(failure.what(), "assertion failure: valid frame rate");
    }
}

class CardDamage : public testing::TestWithParam<std::size_t> {};

} // namespace

TEST_P(CardDamage, CutAndChangedFilesAreReadOrRefused)
{
    auto const& fixture = cardFixtures()[GetParam()];
    SCOPED_TRACE(fixture.name);
    TemporaryFolder folder;
    CardClip const made = makeCardClip(specOf(fixture), folder.path() + "/clip.mp4");
    std::vector<unsigned char> const original = readFileBytes(made.path);
    auto const moov = *firstAtomAt(walkAtoms(made.path), "moov");
    std::string const path = folder.path() + "/damaged.mp4";

    std::mt19937 random(static_cast<unsigned>(GetParam()) + 1);
    auto const within = [&](std::uint64_t from, std::uint64_t to) {
        return std::uniform_int_distribution<std::uint64_t>(from, to - 1)(random);
    };
    std::vector<std::vector<unsigned char>> damaged;
    // Lengths over the whole file and, more densely, through the movie box.
    for (int i = 0; i < 100; ++i) {
        std::uint64_t const length = i % 2 == 0 ? within(0, original.size()) : within(moov.offset, moov.offset + moov.size);
        damaged.emplace_back(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(length));
    }
    // Single bytes, most of them in the movie box, where every count lies.
    for (int i = 0; i < 100; ++i) {
        auto copy = original;
        std::uint64_t const at = i % 10 == 0 ? within(0, original.size()) : within(moov.offset, moov.offset + moov.size);
        copy[at] ^= static_cast<unsigned char>(within(1, 256));
        damaged.push_back(std::move(copy));
    }

    for (std::size_t d = 0; d < damaged.size(); ++d) {
        SCOPED_TRACE(d);
        folder.write("damaged.mp4", damaged[d]);
        largest = 0;
        watching = true;
        readDamaged(path);
        watching = false;
        // The frame table keeps 48 bytes and its sound parameters for each
        // 4-byte sample size the file lists.
        EXPECT_LE(largest.load(), 16 * original.size() + (1u << 20)) << "largest block";
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CardDamage, testing::Range<std::size_t>(0, cardFixtures().size()));

// An external metadata document larger than the document parser takes is
// refused by its size, before any of it is read into memory.
TEST(CardExternalDocument, OverTheLimitItIsNotRead)
{
    TemporaryFolder folder;
    CardClip const made = makeCardClip(specOf(cardFixtures().front()), folder.path() + "/clip.mp4");
    std::string const external = folder.write("M01.XML", std::vector<unsigned char>{'<'});
    // Sparse: no disc space, and nothing to read but zeros.
    std::filesystem::resize_file(external, xercesc_x::MaximumDocumentSize + 1);

    WexoFileClip clip(std::wstring(made.path.begin(), made.path.end()), std::wstring(external.begin(), external.end()));
    largest = 0;
    watching = true;
    try {
        clip.Open();
        ADD_FAILURE() << "opened";
    } catch (WexoException const& failure) {
        EXPECT_STREQ(failure.what(), "Condition Failure- Non Real Time Metadata XML validation");
        EXPECT_EQ(failure.code(), -403);
    }
    watching = false;
    EXPECT_LE(largest.load(), 16 * std::filesystem::file_size(made.path) + (1u << 20)) << "largest block";
    EXPECT_TRUE(clip.NRT().xml.empty());
}
