// A writing source over an MXF file that our own sequential reader reads:
// the picture (or DV frame) and the sound of each content package become one
// edit unit. The reader runs on a thread of its own, a few edit units ahead
// of the driver, so that reading and writing overlap and a long file is never
// held whole. Used by the driver's fixture tests and the rewrap benchmark.
#pragma once

#include "API/PaldAPI.h"
#include "FrontEnd/PaldReader.h"
#include "KLV/Assertion.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Buffers whose memory goes back to the pool when the driver lets them go,
// so that a long read keeps reusing the same few blocks instead of asking
// the allocator (and the kernel, for fresh pages) for every element.
class BufferPool : public std::enable_shared_from_this<BufferPool> {
public:
    // A block of `size` octets for `fill` to write.
    template <class Fill>
    std::shared_ptr<PaldSourceBuffer> make(std::size_t size, Fill const& fill)
    {
        auto buffer = std::make_unique<Buffer>(take(size));
        buffer->used = size;
        fill(buffer->block.memory.get());
        std::shared_ptr<BufferPool> const pool = shared_from_this();
        return std::shared_ptr<PaldSourceBuffer>(buffer.release(), [pool](PaldSourceBuffer* released) {
            std::unique_ptr<Buffer> owned(static_cast<Buffer*>(released));
            pool->give(std::move(owned->block));
        });
    }
    std::shared_ptr<PaldSourceBuffer> copy(unsigned char const* data, std::size_t size)
    {
        return make(size, [&](unsigned char* to) { std::memcpy(to, data, size); });
    }

private:
    struct Block {
        std::unique_ptr<unsigned char[]> memory;
        std::size_t capacity = 0;
    };
    struct Buffer : PaldSourceBuffer {
        explicit Buffer(Block b) : block(std::move(b)) {}
        unsigned char const* data() const override { return block.memory.get(); }
        unsigned long size() const override { return used; }
        Block block;
        std::size_t used = 0;
    };
    static constexpr std::size_t Kept = 64;

    // The smallest kept block large enough, or a new one; its octets are
    // not cleared.
    Block take(std::size_t size)
    {
        {
            std::lock_guard lock(mutex_);
            std::size_t best = free_.size();
            for (std::size_t i = 0; i < free_.size(); ++i)
                if (free_[i].capacity >= size && (best == free_.size() || free_[i].capacity < free_[best].capacity))
                    best = i;
            if (best != free_.size()) {
                Block block = std::move(free_[best]);
                free_[best] = std::move(free_.back());
                free_.pop_back();
                return block;
            }
        }
        return {std::unique_ptr<unsigned char[]>(new unsigned char[size == 0 ? 1 : size]), size};
    }
    void give(Block&& block)
    {
        std::lock_guard lock(mutex_);
        if (free_.size() < Kept)
            free_.push_back(std::move(block));
    }

    std::mutex mutex_;
    std::vector<Block> free_;
};

// How the sound of the file becomes the clip's.
struct SoundLayout {
    // D-10: the eight-channel element is handed on whole.
    bool d10 = false;
    // Otherwise each sound element of the file holds this many interleaved
    // channels of little-endian samples...
    unsigned fileChannels = 2;
    unsigned bytesPerSample = 2;
    // ...and the clip has this many, those beyond the file's silent.
    unsigned channels = 4;
};

struct SourceUnit {
    // The D-10 or MPEG-2 picture or the DV frame.
    std::shared_ptr<PaldSourceBuffer> picture;
    // D-10.
    std::shared_ptr<PaldSourceBuffer> sound;
    std::vector<std::shared_ptr<PaldSourceBuffer>> channels;
};

// Pairs the n-th picture element with the n-th sound element, whatever their
// order in the package, and hands each pair on as an edit unit.
class UnitAssembler : public MXFGCEssenceHandler {
public:
    UnitAssembler(SoundLayout layout, std::function<void(SourceUnit&&)> deliver)
        : layout_(layout), deliver_(std::move(deliver))
    {
    }

    bool wantsEssence(KLVKey const&, unsigned long long) override { return true; }
    void pictureElement(KLVKey const&, unsigned char const* data, unsigned long long length) override
    {
        picture(data, length);
    }
    void compoundElement(KLVKey const&, unsigned char const* data, unsigned long long length) override
    {
        picture(data, length);
    }
    void soundElement(KLVKey const&, unsigned char const* data, unsigned long long length) override
    {
        SourceUnit& unit = slot(sounds_);
        if (layout_.d10) {
            unit.sound = pool_->copy(data, length);
        } else {
            std::size_t const octets = layout_.bytesPerSample;
            std::size_t const frame = layout_.fileChannels * octets;
            std::size_t const samples = frame == 0 ? 0 : length / frame;
            for (unsigned c = 0; c < layout_.channels; ++c) {
                unit.channels.push_back(pool_->make(samples * octets, [&](unsigned char* to) {
                    if (c >= layout_.fileChannels) {
                        std::memset(to, 0, samples * octets);
                        return;
                    }
                    unsigned char const* from = data + c * octets;
                    if (octets == 2)
                        gather<2>(to, from, samples, frame);
                    else if (octets == 3)
                        gather<3>(to, from, samples, frame);
                    else
                        for (std::size_t s = 0; s < samples; ++s)
                            std::memcpy(to + s * octets, from + s * frame, octets);
                }));
            }
        }
        ++sounds_;
        flush();
    }
    void dataElement(KLVKey const&, unsigned char const*, unsigned long long) override {}
    void lengthForm(unsigned char) override {}

private:
    // One channel's samples out of interleaved frames; sizes known when
    // compiled make it a few moves a sample.
    template <std::size_t Octets>
    static void gather(unsigned char* to, unsigned char const* from, std::size_t samples, std::size_t frame)
    {
        for (std::size_t s = 0; s < samples; ++s, to += Octets, from += frame)
            std::memcpy(to, from, Octets);
    }

    void picture(unsigned char const* data, unsigned long long length)
    {
        slot(pictures_).picture = pool_->copy(data, length);
        ++pictures_;
        flush();
    }
    // The unit that the next element of a kind counted by `seen` belongs to.
    SourceUnit& slot(std::size_t seen)
    {
        std::size_t const index = seen - delivered_;
        if (index >= pending_.size())
            pending_.resize(index + 1);
        return pending_[index];
    }
    void flush()
    {
        while (!pending_.empty() && delivered_ < pictures_ && delivered_ < sounds_) {
            deliver_(std::move(pending_.front()));
            pending_.pop_front();
            ++delivered_;
        }
    }

    SoundLayout layout_;
    std::function<void(SourceUnit&&)> deliver_;
    std::shared_ptr<BufferPool> pool_ = std::make_shared<BufferPool>();
    std::deque<SourceUnit> pending_;
    std::size_t pictures_ = 0;
    std::size_t sounds_ = 0;
    std::size_t delivered_ = 0;
};

class ReadingSource : public PaldSource {
public:
    ReadingSource(std::string path, std::shared_ptr<PaldMasterMetadata> metadata, SoundLayout layout,
                  std::size_t depth = 8)
        : path_(std::move(path)), metadata_(std::move(metadata)), layout_(layout), depth_(depth),
          umid_(UMID::MixedComponents, UMID::Extended)
    {
    }
    ~ReadingSource() override
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (reader_.joinable())
            reader_.join();
    }

    std::shared_ptr<PaldMasterMetadata> getMasterMetadata() override { return metadata_; }
    bool isSeekable() override { return false; }
    void seek(long long) override { util::assertion_fail("is seekable"); }

    bool nextEditUnit() override
    {
        if (!reader_.joinable())
            reader_ = std::thread([this] { read(); });
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !queue_.empty() || finished_; });
        if (queue_.empty()) {
            if (failure_)
                std::rethrow_exception(failure_);
            current_ = {};
            return false;
        }
        current_ = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        changed_.notify_all();
        ++units_;
        return true;
    }
    SMPTE326MDateTime getTimestamp() override { return {}; }
    UMID getSystemData() override { return umid_; }
    std::vector<unsigned char> getExtraData() override { return {}; }
    std::shared_ptr<PaldSourceBuffer> getD10PictureBuffer() override { return current_.picture; }
    std::shared_ptr<PaldSourceBuffer> getD10SoundBuffer() override { return current_.sound; }
    std::shared_ptr<PaldSourceBuffer> getDVBuffer() override { return current_.picture; }
    std::shared_ptr<PaldSourceBuffer> getMPEGHDBuffer() override { return current_.picture; }
    std::shared_ptr<PaldSourceBuffer> getAES3ChannelBuffer(unsigned channel) override
    {
        return channel < current_.channels.size() ? current_.channels[channel] : nullptr;
    }

    // Edit units handed out so far.
    std::size_t units() const { return units_; }

private:
    // Thrown from the reader's handler to end a read nobody waits for.
    struct Stopped {};

    void read()
    {
        try {
            auto stream = std::make_shared<std::ifstream>(path_, std::ios::binary);
            if (!*stream)
                throw std::ios_base::failure("cannot open " + path_);
            PaldReaderImpl reader(stream);
            reader.setGCEssenceHandler(
                std::make_shared<UnitAssembler>(layout_, [this](SourceUnit&& unit) { push(std::move(unit)); }));
            reader.read();
        } catch (Stopped const&) {
        } catch (...) {
            std::lock_guard lock(mutex_);
            failure_ = std::current_exception();
        }
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        changed_.notify_all();
    }

    void push(SourceUnit&& unit)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return queue_.size() < depth_ || stopping_; });
        if (stopping_)
            throw Stopped{};
        queue_.push_back(std::move(unit));
        lock.unlock();
        changed_.notify_all();
    }

    std::string const path_;
    std::shared_ptr<PaldMasterMetadata> const metadata_;
    SoundLayout const layout_;
    std::size_t const depth_;
    UMID const umid_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<SourceUnit> queue_;
    bool finished_ = false;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::thread reader_;

    // The driver's thread only.
    SourceUnit current_;
    std::size_t units_ = 0;
};

// The master metadata of a clip like the ones ffmpeg makes for the tests and
// the benchmark: 25 edit units a second, 625-line D-10 and DV, progressive
// 1080-line MPEG-2 4:2:2 long GOP.
inline std::shared_ptr<PaldDefaultMetadata> rewrapMetadata(PaldEssenceFormat::Enum format, std::uint32_t channels,
                                                          std::uint32_t bits, std::int64_t duration)
{
    auto m = std::make_shared<PaldDefaultMetadata>();
    m->productIdentification.companyName = L"Skiffa";
    m->productIdentification.productName = L"Rewrap";
    m->productIdentification.productVersion = {1, 0, 0, 0, 1};
    m->productIdentification.versionString = L"1.0";
    m->essenceFormat = format;
    m->editRate = {25, 1};
    m->bitRate = format == PaldEssenceFormat::DV ? 25000000 : 50000000;
    bool const hd = format == PaldEssenceFormat::MPEGHD;
    m->progressive = hd;
    m->aspectRatio = hd ? MXFRational{16, 9} : MXFRational{4, 3};
    m->maxGOP = hd ? 12 : 1;
    m->bPictureCount = hd ? 2 : 0;
    m->profileAndLevel = hd ? 0x82 : 0;
    m->channelCount = channels;
    m->quantizationBits = bits;
    m->duration = duration;
    return m;
}
