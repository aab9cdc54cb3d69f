// 64 KiB blocks of one separate file kept for later reads, aged in
// generations: every batch of requests is one generation, a block read again
// joins the current one, and closing a generation beyond the number kept
// drops the oldest one whole.
#pragma once

#include "ZentSDK/Reader/RealtimeFileReader/OffsetCalculator.h"

#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace ZENTCORE::NS_ClipReader {

class SeparateFileCache {
public:
    // No block found.
    static constexpr unsigned int NoBlock = 0xFFFFFFFF;

    // Keeps `maxGenerations` closed generations (at least 1).
    static std::shared_ptr<SeparateFileCache> create(int maxGenerations);

    virtual ~SeparateFileCache() = default;

    virtual bool isHit(unsigned int block) const;
    // The smallest / largest cached block inside the extent, else NoBlock.
    virtual unsigned int findFirstHitBlock(BlockExtent const& extent) const;
    virtual unsigned int findLastHitBlock(BlockExtent const& extent) const;
    // Copies the block's 65536 bytes and moves it into the current
    // generation. SDKException -1 "block does not exist" when not cached.
    virtual void getData(unsigned int block, unsigned char* destination);
    // The same without the copy: the block's 65536 bytes, valid until the
    // block leaves the cache.
    virtual unsigned char const* getBlock(unsigned int block);
    // Caches a copy of 65536 bytes in the current generation. SDKException
    // -1 "block already exists" when cached.
    virtual void addBlock(unsigned int block, unsigned char const* data);
    virtual void addBlockExtent(BlockExtent const& extent, unsigned char const* data);
    virtual void removeBlock(unsigned int block);
    virtual void removeBlockExtent(BlockExtent const& extent);
    // The cached blocks inside the extent, ascending.
    virtual std::shared_ptr<std::vector<unsigned int>> getHitBlockList(BlockExtent const& extent) const;
    // Closes the current generation unless it is empty, first evicting the
    // oldest generations (largest block first) while more than the number
    // kept are live.
    virtual void incrementGeneration();

    // The live generations, newest first, and the blocks of one.
    std::deque<int> const& getGenerations() const { return generationOrder_; }
    std::vector<unsigned int> getGenerationBlocks(int generation) const;
    int getCurrentGeneration() const { return currentGeneration_; }

private:
    struct CacheElement {
        int generation = 0;
        // BlockSize bytes.
        std::unique_ptr<unsigned char[]> data;
    };

    explicit SeparateFileCache(int maxGenerations);
    void moveToCurrent(unsigned int block, CacheElement& element);
    void dropIfEmpty(int generation);

    std::map<unsigned int, std::shared_ptr<CacheElement>> blocks_;
    std::map<int, std::shared_ptr<std::vector<unsigned int>>> generations_;
    std::deque<int> generationOrder_;
    int maxGenerations_;
    int currentGeneration_ = 0;
};

} // namespace ZENTCORE::NS_ClipReader
