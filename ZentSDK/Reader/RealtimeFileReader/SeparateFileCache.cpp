/*
 * Keeps copies of blocks in a map by block number, and beside it one sorted list of block numbers
 * per generation. The two must agree: a cached block stands in exactly one list, that of the
 * generation its element names. Adding or fetching a block puts it in the current generation, so
 * blocks that go unused stay behind in older ones and leave with them when incrementGeneration
 * evicts. The current generation has a list even while empty; a closed one goes as soon as its
 * last block does.
 */
#include "ZentSDK/Reader/RealtimeFileReader/SeparateFileCache.h"

#include "ZentSDK/SDKCommon/CopyBytes.h"
#include "ZentSDK/SDKCommon/SDKException.h"

#include <algorithm>

namespace ZENTCORE::NS_ClipReader {

namespace {

void insertSorted(std::vector<unsigned int>& list, unsigned int block)
{
    list.insert(std::lower_bound(list.begin(), list.end(), block), block);
}

// A number that is not in the list is left alone.
void eraseSorted(std::vector<unsigned int>& list, unsigned int block)
{
    auto const at = std::lower_bound(list.begin(), list.end(), block);
    if (at != list.end() && *at == block)
        list.erase(at);
}

} // namespace

std::shared_ptr<SeparateFileCache> SeparateFileCache::create(int maxGenerations)
{
    return std::shared_ptr<SeparateFileCache>(new SeparateFileCache(maxGenerations));
}

// The first generation is opened here because addBlock and moveToCurrent use the current list
// without checking that it exists.
SeparateFileCache::SeparateFileCache(int maxGenerations) : maxGenerations_(std::max(1, maxGenerations))
{
    generations_[currentGeneration_] = std::make_shared<std::vector<unsigned int>>();
    generationOrder_.push_front(currentGeneration_);
}

bool SeparateFileCache::isHit(unsigned int block) const
{
    return blocks_.contains(block);
}

unsigned int SeparateFileCache::findFirstHitBlock(BlockExtent const& extent) const
{
    if (extent.size == 0)
        return NoBlock;
    // The first cached block at or after the start may lie beyond the extent, hence the check
    // against its end.
    auto const found = blocks_.lower_bound(extent.start);
    if (found == blocks_.end() || found->first >= supOf(extent))
        return NoBlock;
    return found->first;
}

unsigned int SeparateFileCache::findLastHitBlock(BlockExtent const& extent) const
{
    if (extent.size == 0)
        return NoBlock;
    // Looks up the first block past the extent and steps back one. An end above 32 bits would be
    // truncated by the cast, so the search then starts from the end of the map.
    auto found = supOf(extent) > 0xFFFFFFFFULL ? blocks_.end()
                                               : blocks_.lower_bound(static_cast<unsigned int>(supOf(extent)));
    if (found == blocks_.begin())
        return NoBlock;
    --found;
    return found->first >= extent.start ? found->first : NoBlock;
}

void SeparateFileCache::getData(unsigned int block, unsigned char* destination)
{
    std::copy_n(getBlock(block), BlockSize, destination);
}

unsigned char const* SeparateFileCache::getBlock(unsigned int block)
{
    auto const found = blocks_.find(block);
    assertionCheck(__FILE__, __LINE__, found != blocks_.end(), SDKError::Internal, "block does not exist");
    // Fetching counts as use and saves the block from eviction with its old generation. Only its
    // number changes lists; the bytes stay where they are.
    moveToCurrent(block, *found->second);
    return found->second->data.get();
}

void SeparateFileCache::moveToCurrent(unsigned int block, CacheElement& element)
{
    if (element.generation == currentGeneration_)
        return;
    int const old = element.generation;
    eraseSorted(*generations_[old], block);
    insertSorted(*generations_[currentGeneration_], block);
    element.generation = currentGeneration_;
    // Comes last: the old list may be dropped only after the block has left it.
    dropIfEmpty(old);
}

// The current generation is spared even when empty, since the next block added goes into its list.
void SeparateFileCache::dropIfEmpty(int generation)
{
    if (generation == currentGeneration_ || !generations_[generation]->empty())
        return;
    generations_.erase(generation);
    generationOrder_.erase(std::find(generationOrder_.begin(), generationOrder_.end(), generation));
}

void SeparateFileCache::addBlock(unsigned int block, unsigned char const* data)
{
    // Checked before anything changes: emplace would keep the old element, while the list would
    // receive the number a second time.
    assertionCheck(__FILE__, __LINE__, !blocks_.contains(block), SDKError::Internal, "block already exists");
    auto element = std::make_shared<CacheElement>();
    element->generation = currentGeneration_;
    element->data = std::make_unique_for_overwrite<unsigned char[]>(BlockSize);
    copyBytes(element->data.get(), data, BlockSize);
    blocks_.emplace(block, std::move(element));
    insertSorted(*generations_[currentGeneration_], block);
}

// An already cached block ends the run with addBlock's failure; the blocks added before it stay
// cached.
void SeparateFileCache::addBlockExtent(BlockExtent const& extent, unsigned char const* data)
{
    for (unsigned int i = 0; i < extent.size; ++i)
        addBlock(extent.start + i, data + static_cast<std::size_t>(i) * BlockSize);
}

void SeparateFileCache::removeBlock(unsigned int block)
{
    auto const found = blocks_.find(block);
    if (found == blocks_.end())
        return;
    // Copied out first because erasing the map entry invalidates found, and the generation is
    // still needed afterwards.
    int const generation = found->second->generation;
    eraseSorted(*generations_[generation], block);
    blocks_.erase(found);
    dropIfEmpty(generation);
}

// Gaps are fine, as removeBlock ignores blocks that are not cached.
void SeparateFileCache::removeBlockExtent(BlockExtent const& extent)
{
    for (unsigned int i = 0; i < extent.size; ++i)
        removeBlock(extent.start + i);
}

std::shared_ptr<std::vector<unsigned int>> SeparateFileCache::getHitBlockList(BlockExtent const& extent) const
{
    auto list = std::make_shared<std::vector<unsigned int>>();
    unsigned long long const end = supOf(extent);
    for (auto at = blocks_.lower_bound(extent.start); at != blocks_.end() && at->first < end; ++at)
        list->push_back(at->first);
    return list;
}

void SeparateFileCache::incrementGeneration()
{
    // An empty generation stays current, so batches that touch no block do not age the others.
    if (generations_[currentGeneration_]->empty())
        return;
    // Runs before the new generation opens, so the kept number of closed ones remains beside it.
    // With 1 kept and generations 1 and 0 live, 0 is evicted, 1 is closed and 2 opens. As at least
    // 1 is kept, the oldest is never the current one, which dropIfEmpty would not remove.
    while (generationOrder_.size() > static_cast<std::size_t>(maxGenerations_)) {
        // A copy, because the entry in generationOrder_ disappears during the inner loop.
        int const oldest = generationOrder_.back();
        // Removing the last block drops the generation.
        while (generations_.contains(oldest))
            removeBlock(generations_[oldest]->back());
    }
    ++currentGeneration_;
    generations_[currentGeneration_] = std::make_shared<std::vector<unsigned int>>();
    generationOrder_.push_front(currentGeneration_);
}

std::vector<unsigned int> SeparateFileCache::getGenerationBlocks(int generation) const
{
    // Uses find because indexing would create an entry for an unknown generation; such a number
    // yields an empty list.
    auto const found = generations_.find(generation);
    return found == generations_.end() ? std::vector<unsigned int>{} : *found->second;
}

} // namespace ZENTCORE::NS_ClipReader
