// A writing source over an MXF file that our own sequential reader reads:
// the picture (or DV frame) and the sound of each content package become one
// edit unit. The reader runs on a thread of its own, up to a queue of edit
// units ahead of the driver, so that reading and writing overlap and a long
// file is never held whole. Used by the driver's fixture tests and the rewrap
// benchmark.
#pragma once

#include "API/PaldAPI.h"
#include "API/PaldDriverImpl.h"
#include "API/PaldWriterImpl.h"
#include "Foundation/Data.h"
#include "FrontEnd/PaldReader.h"
#include "IO/PaldFileOutput.h"
#include "KLV/Assertion.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// An essence buffer over a Data value: the storage goes back to the pool it
// came from when the driver lets the buffer go, so that a long read keeps
// reusing the same few blocks instead of asking the allocator (and the
// kernel, for fresh pages) for every element.
class DataBuffer : public PaldSourceBuffer {
public:
    explicit DataBuffer(Foundation::Data bytes) : bytes_(std::move(bytes)) {}
    unsigned char const* data() const override { return bytes_.data(); }
    unsigned long size() const override { return bytes_.size(); }

private:
    Foundation::Data bytes_;
};

inline std::shared_ptr<PaldSourceBuffer> sourceBuffer(Foundation::Data bytes)
{
    return std::make_shared<DataBuffer>(std::move(bytes));
}

// A file mapped into memory as the buffer of an input stream: the reader
// takes every value that lies within the buffer from the mapping itself,
// with no system call and no copy into a block of its own, and a value
// handed on whole may be taken from the mapping as it stands (ahead), with
// no copy at all. The buffer shows one window of the mapping at a time,
// its pages mapped in one go when it is shown, and lets the pages go once
// the stream is well past them, so that the resident size stays that of a
// few windows however long the file. The file must keep its length while
// it is read (the sources here read files that nobody writes meanwhile).
class MappedFileBuffer : public std::streambuf {
public:
    // Both multiples of the page size. Values taken from the mapping are
    // written out at most a queue of edit units (16, a few megabytes) and
    // the output's longest write (1 MiB, which it writes from the mapping
    // itself) behind the reader, within Behind: their pages are still
    // mapped then (and where not, they come back from the file).
    static constexpr std::size_t Window = std::size_t{2} << 20;
    static constexpr std::size_t Behind = std::size_t{8} << 20;

    // Maps the file; false when it cannot be (not found, empty, or not a
    // regular file).
    bool map(std::string const& path)
    {
        int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct stat status {};
        if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
            auto const size = static_cast<std::size_t>(status.st_size);
            void* const mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (mapped != MAP_FAILED) {
                mapping_ = std::make_shared<Mapping>(static_cast<char*>(mapped), size);
                show(0);
            }
        }
        ::close(fd);
        return mapping_ != nullptr;
    }

    // The whole mapping, and what keeps it; none when nothing is mapped.
    struct Region {
        std::shared_ptr<void const> owner;
        char const* begin;
        std::size_t size;
    };
    std::optional<Region> region() const
    {
        if (mapping_ == nullptr)
            return std::nullopt;
        return Region{mapping_, mapping_->base, mapping_->size};
    }

    // The next `length` octets of the stream, where it stands, as a value
    // that keeps the mapping; none when they run past the end of the file.
    std::optional<Foundation::Data> ahead(unsigned long long length) const
    {
        if (mapping_ == nullptr || length > mapping_->size - static_cast<std::size_t>(gptr() - mapping_->base))
            return std::nullopt;
        return Foundation::Data(mapping_, reinterpret_cast<std::uint8_t const*>(gptr()),
                                static_cast<std::size_t>(length));
    }

protected:
    int_type underflow() override
    {
        if (mapping_ == nullptr || egptr() == mapping_->base + mapping_->size)
            return traits_type::eof();
        show(static_cast<std::size_t>(egptr() - mapping_->base));
        return traits_type::to_int_type(*gptr());
    }
    pos_type seekoff(off_type offset, std::ios_base::seekdir way, std::ios_base::openmode which) override
    {
        if ((which & std::ios_base::in) == 0 || mapping_ == nullptr)
            return pos_type(off_type(-1));
        auto const size = static_cast<off_type>(mapping_->size);
        off_type const from = way == std::ios_base::beg   ? 0
                              : way == std::ios_base::cur ? gptr() - mapping_->base
                                                          : size;
        off_type target = 0;
        if (__builtin_add_overflow(from, offset, &target) || target < 0 || target > size)
            return pos_type(off_type(-1));
        show(static_cast<std::size_t>(target));
        return pos_type(target);
    }
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override
    {
        return seekoff(off_type(position), std::ios_base::beg, which);
    }

private:
    struct Mapping {
        Mapping(char* b, std::size_t s) : base(b), size(s) {}
        Mapping(Mapping const&) = delete;
        Mapping& operator=(Mapping const&) = delete;
        ~Mapping() { ::munmap(base, size); }
        char* const base;
        std::size_t const size;
    };

    // Shows the window that holds `position`, the stream standing there.
    // Moving on from a window, the pages that fall Behind go (they come
    // back from the file should anything read them again).
    void show(std::size_t position)
    {
        char* const base = mapping_->base;
        std::size_t const start = position / Window * Window;
        bool const shown = eback() != nullptr;
        std::size_t const before = shown ? static_cast<std::size_t>(eback() - base) : 0;
        if (shown && start > before) {
            std::size_t const from = before > Behind ? before - Behind : 0;
            std::size_t const to = start > Behind ? start - Behind : 0;
            if (to > from)
                ::madvise(base + from, to - from, MADV_DONTNEED);
        }
        std::size_t const end = std::min(mapping_->size, start + Window);
        if (!shown || start != before) {
#ifdef MADV_POPULATE_READ
            // One call maps the window's pages rather than a fault every few
            // pages wherever they are first read (on the driver's thread,
            // for values taken ahead). Where the system cannot, they fault.
            ::madvise(base + start, end - start, MADV_POPULATE_READ);
#endif
        }
        setg(base + start, base + position, base + end);
    }

    std::shared_ptr<Mapping> mapping_;
};

// The stream the reader reads the file through: the file mapped where it
// can be, a standard file stream otherwise.
inline std::shared_ptr<std::istream> openForReading(std::string const& path)
{
    struct MappedFileStream : std::istream {
        MappedFileStream() : std::istream(nullptr) {}
        MappedFileBuffer buffer;
    };
    auto mapped = std::make_shared<MappedFileStream>();
    if (mapped->buffer.map(path)) {
        mapped->rdbuf(&mapped->buffer);
        return mapped;
    }
    auto stream = std::make_shared<std::ifstream>(path, std::ios::binary);
    if (!*stream)
        throw std::ios_base::failure("cannot open " + path);
    return stream;
}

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

// Pairs the n-th picture element with the n-th package's sound elements,
// whatever their order in the package, and hands each pair on as an edit
// unit. Pictures, D-10 sound and mono sound elements are handed on as they
// stand, with no copy: taken from the file's mapping where the source has
// one (`ahead` gives the element's value where the reader stands when it
// starts), else from the reader's collector; the other sound is split into
// its channels.
class UnitAssembler : public MXFGCEssenceHandler {
public:
    using Ahead = std::function<std::optional<Foundation::Data>(unsigned long long)>;

    UnitAssembler(SoundLayout layout, std::function<void(SourceUnit&&)> deliver, Ahead ahead = {})
        : layout_(layout), deliver_(std::move(deliver)), ahead_(std::move(ahead))
    {
    }

    // An element handed on whole is taken from the mapping when it can be,
    // and the reader then passes over it.
    bool wantsEssence(KLVKey const& key, unsigned long long length) override
    {
        if (!ahead_ || !whole(key, length))
            return true;
        std::optional<Foundation::Data> value = ahead_(length);
        if (!value)
            return true;
        hand(key, std::move(*value));
        return false;
    }
    void essenceElement(KLVKey const& key, std::vector<unsigned char>& value) override
    {
        GCEssenceKind const kind = gcEssenceKind(key);
        if (whole(key, value.size()))
            hand(key, (kind == GCEssenceKind::Sound ? sounds_ : pictures_)->take(value));
        else if (kind == GCEssenceKind::Sound)
            soundElement(key, value.data(), value.size());
    }
    void pictureElement(KLVKey const&, unsigned char const* data, unsigned long long length) override
    {
        picture(pictures_->copy(data, length));
    }
    void compoundElement(KLVKey const&, unsigned char const* data, unsigned long long length) override
    {
        picture(pictures_->copy(data, length));
    }
    void soundElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override
    {
        if (layout_.d10) {
            d10Sound(sounds_->copy(data, length));
            return;
        }
        SourceUnit& unit = slot(sounds_seen_);
        std::size_t const octets = layout_.bytesPerSample;
        std::size_t const frame = layout_.fileChannels * octets;
        std::size_t const samples = frame == 0 ? 0 : length / frame;
        for (unsigned c = 0; c < layout_.fileChannels && unit.channels.size() < layout_.channels; ++c) {
            unit.channels.push_back(sourceBuffer(sounds_->make(samples * octets, [&](unsigned char* to) {
                unsigned char const* from = data + c * octets;
                if (octets == 2)
                    gather<2>(to, from, samples, frame);
                else if (octets == 3)
                    gather<3>(to, from, samples, frame);
                else
                    for (std::size_t s = 0; s < samples; ++s)
                        std::memcpy(to + s * octets, from + s * frame, octets);
            })));
        }
        endSoundElement(key, samples * octets);
    }
    void dataElement(KLVKey const&, unsigned char const*, unsigned long long) override {}
    void lengthForm(unsigned char) override {}

private:
    // Octet 14 of a generic-container element's key: how many elements of
    // its kind the content package carries.
    static constexpr std::size_t ElementCountOctet = 13;

    // One channel's samples out of interleaved frames; sizes known when
    // compiled make it a few moves a sample.
    template <std::size_t Octets>
    static void gather(unsigned char* to, unsigned char const* from, std::size_t samples, std::size_t frame)
    {
        for (std::size_t s = 0; s < samples; ++s, to += Octets, from += frame)
            std::memcpy(to, from, Octets);
    }

    // Whether the element is handed on as it stands.
    bool whole(KLVKey const& key, unsigned long long length) const
    {
        switch (gcEssenceKind(key)) {
        case GCEssenceKind::Picture:
        case GCEssenceKind::Compound:
            return true;
        case GCEssenceKind::Sound:
            return layout_.d10 || (layout_.fileChannels == 1 && layout_.bytesPerSample != 0 &&
                                   length % layout_.bytesPerSample == 0);
        default:
            return false;
        }
    }
    void hand(KLVKey const& key, Foundation::Data value)
    {
        if (gcEssenceKind(key) != GCEssenceKind::Sound)
            picture(std::move(value));
        else if (layout_.d10)
            d10Sound(std::move(value));
        else
            channelElement(key, std::move(value));
    }
    void picture(Foundation::Data bytes)
    {
        slot(pictures_seen_).picture = sourceBuffer(std::move(bytes));
        ++pictures_seen_;
        flush();
    }
    // A mono element of whole samples is its channel as it stands: taken
    // from the reader, with no copy.
    void channelElement(KLVKey const& key, Foundation::Data channel)
    {
        SourceUnit& unit = slot(sounds_seen_);
        std::size_t const octets = channel.size();
        if (unit.channels.size() < layout_.channels)
            unit.channels.push_back(sourceBuffer(std::move(channel)));
        endSoundElement(key, octets);
    }
    // A content package carries as many sound elements as the count in
    // their keys (one a track where each channel has its own); the unit is
    // whole after the last of them, the clip's channels beyond the file's
    // silent.
    void endSoundElement(KLVKey const& key, std::size_t channelOctets)
    {
        if (++elementsOfUnit_ < std::max<unsigned>(key[ElementCountOctet], 1))
            return;
        elementsOfUnit_ = 0;
        SourceUnit& unit = slot(sounds_seen_);
        while (unit.channels.size() < layout_.channels)
            unit.channels.push_back(sourceBuffer(
                sounds_->make(channelOctets, [&](unsigned char* to) { std::memset(to, 0, channelOctets); })));
        ++sounds_seen_;
        flush();
    }
    void d10Sound(Foundation::Data bytes)
    {
        slot(sounds_seen_).sound = sourceBuffer(std::move(bytes));
        ++sounds_seen_;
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
        while (!pending_.empty() && delivered_ < pictures_seen_ && delivered_ < sounds_seen_) {
            deliver_(std::move(pending_.front()));
            pending_.pop_front();
            ++delivered_;
        }
    }

    SoundLayout layout_;
    std::function<void(SourceUnit&&)> deliver_;
    Ahead ahead_;
    std::shared_ptr<Foundation::DataPool> pictures_ = Foundation::DataPool::create(64);
    std::shared_ptr<Foundation::DataPool> sounds_ = Foundation::DataPool::create(64);
    std::deque<SourceUnit> pending_;
    std::size_t pictures_seen_ = 0;
    std::size_t sounds_seen_ = 0;
    // Sound elements of the unit being filled.
    unsigned elementsOfUnit_ = 0;
    std::size_t delivered_ = 0;
};

class ReadingSource : public PaldSource {
public:
    // With a limit, the source ends after that many edit units, whatever
    // the file holds beyond them.
    ReadingSource(std::string path, std::shared_ptr<PaldMasterMetadata> metadata, SoundLayout layout,
                  std::size_t depth = 16, std::optional<std::size_t> limit = std::nullopt)
        : path_(std::move(path)), metadata_(std::move(metadata)), layout_(layout), depth_(depth), limit_(limit),
          umid_(UMID::MixedComponents, UMID::Extended)
    {
        // Opened here, so that the mapping can be told to the output before
        // anything is read; a failure shows at the first edit unit.
        try {
            stream_ = openForReading(path_);
        } catch (...) {
            failure_ = std::current_exception();
            finished_ = true;
            return;
        }
        // Reading starts at once, so that the file's header has been passed
        // and the first units are ready by the time the driver has planned
        // and written its own header.
        reader_ = std::thread([this] { read(); });
    }
    ~ReadingSource() override
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        room_.notify_all();
        if (reader_.joinable())
            reader_.join();
    }

    // The file's mapping, where it is read through one: values handed out
    // lie in it, and stay as they are while its owner lives.
    std::optional<MappedFileBuffer::Region> mappedRegion() const
    {
        if (auto const* const mapped = stream_ ? dynamic_cast<MappedFileBuffer const*>(stream_->rdbuf()) : nullptr)
            return mapped->region();
        return std::nullopt;
    }

    std::shared_ptr<PaldMasterMetadata> getMasterMetadata() override { return metadata_; }
    bool isSeekable() override { return false; }
    void seek(long long) override { util::assertion_fail("is seekable"); }

    bool nextEditUnit() override
    {
        if (limit_ && units_ >= *limit_) {
            current_ = {};
            return false;
        }
        std::unique_lock lock(mutex_);
        while (queue_.empty() && !finished_) {
            driverWaiting_ = true;
            filled_.wait(lock);
        }
        if (queue_.empty()) {
            if (failure_)
                std::rethrow_exception(failure_);
            current_ = {};
            return false;
        }
        current_ = std::move(queue_.front());
        queue_.pop_front();
        // The reader, once it has filled the queue, sleeps until half of it
        // is taken: one wake-up for several units, not one each, and the
        // reader then reads them in one go.
        bool const wake = readerWaiting_ && queue_.size() <= depth_ / 2;
        if (wake)
            readerWaiting_ = false;
        lock.unlock();
        if (wake)
            room_.notify_one();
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
            std::shared_ptr<std::istream> const stream = stream_;
            UnitAssembler::Ahead ahead;
            if (auto* const mapped = dynamic_cast<MappedFileBuffer*>(stream->rdbuf()))
                ahead = [mapped](unsigned long long length) { return mapped->ahead(length); };
            PaldReaderImpl reader(stream);
            reader.setGCEssenceHandler(std::make_shared<UnitAssembler>(
                layout_, [this](SourceUnit&& unit) { push(std::move(unit)); }, std::move(ahead)));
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
        filled_.notify_all();
    }

    void push(SourceUnit&& unit)
    {
        std::unique_lock lock(mutex_);
        if (queue_.size() >= depth_)
            while (queue_.size() > depth_ / 2 && !stopping_) {
                readerWaiting_ = true;
                room_.wait(lock);
            }
        if (stopping_)
            throw Stopped{};
        queue_.push_back(std::move(unit));
        // Only a driver that waits is woken.
        bool const wake = driverWaiting_;
        driverWaiting_ = false;
        lock.unlock();
        if (wake)
            filled_.notify_one();
    }

    std::string const path_;
    std::shared_ptr<PaldMasterMetadata> const metadata_;
    SoundLayout const layout_;
    std::size_t const depth_;
    std::optional<std::size_t> const limit_;
    UMID const umid_;

    std::mutex mutex_;
    // The driver waits on filled_ for a unit, the reader on room_ for room.
    std::condition_variable filled_;
    std::condition_variable room_;
    std::deque<SourceUnit> queue_;
    bool driverWaiting_ = false;
    bool readerWaiting_ = false;
    bool finished_ = false;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::shared_ptr<std::istream> stream_;
    std::thread reader_;

    // The driver's thread only.
    SourceUnit current_;
    std::size_t units_ = 0;
};

// The master metadata of a clip like the ones ffmpeg makes for the tests and
// the benchmark: 625-line D-10 and DV at 25 edit units a second, 525-line
// DV at 30000/1001, 1080-line MPEG-2 4:2:2 long GOP at 25 (progressive
// unless told). Its package UMIDs are fresh: every clip made is a clip of
// its own.
inline std::shared_ptr<PaldDefaultMetadata> rewrapMetadata(PaldEssenceFormat::Enum format, std::uint32_t channels,
                                                          std::uint32_t bits, std::int64_t duration,
                                                          MXFRational editRate = {25, 1},
                                                          std::int64_t startTimecode = 0, bool progressive = true)
{
    auto m = std::make_shared<PaldDefaultMetadata>();
    m->productIdentification.companyName = L"Skiffa";
    m->productIdentification.productName = L"Rewrap";
    m->productIdentification.productVersion = {1, 0, 0, 0, 1};
    m->productIdentification.versionString = L"1.0";
    m->essenceFormat = format;
    m->editRate = editRate;
    m->bitRate = format == PaldEssenceFormat::DV ? 25000000 : 50000000;
    bool const hd = format == PaldEssenceFormat::MPEGHD;
    m->progressive = hd && progressive;
    m->aspectRatio = hd ? MXFRational{16, 9} : MXFRational{4, 3};
    m->maxGOP = hd ? 12 : 1;
    m->bPictureCount = hd ? 2 : 0;
    m->profileAndLevel = hd ? 0x82 : 0;
    m->channelCount = channels;
    m->quantizationBits = bits;
    m->duration = duration;
    m->startTimecode = startTimecode;
    return m;
}

// How the rewrap takes ffmpeg's clips: D-10's eight-channel element, stereo
// 16-bit DV (625 or 525 lines) and stereo 24-bit MPEG HD, the clips taking
// 4, 4 and 2 channels; MPEG HD with four mono 24-bit tracks, as cameras
// write it, one channel each, progressive or interlaced; and DV with four
// mono 16-bit tracks.
struct RewrapFormat {
    char const* name;
    PaldEssenceFormat::Enum format;
    SoundLayout sound;
    std::uint32_t bits;
    MXFRational editRate = {25, 1};
    bool progressive = true;
};

inline constexpr RewrapFormat RewrapFormats[] = {
    {"d10", PaldEssenceFormat::D10, {true, 0, 0, 4}, 24},
    {"dv", PaldEssenceFormat::DV, {false, 2, 2, 4}, 16},
    {"mpeghd", PaldEssenceFormat::MPEGHD, {false, 2, 3, 2}, 24},
    {"mpeghd-mono", PaldEssenceFormat::MPEGHD, {false, 1, 3, 4}, 24},
    {"dv525", PaldEssenceFormat::DV, {false, 2, 2, 4}, 16, {30000, 1001}},
    {"mpeghd-mono-interlaced", PaldEssenceFormat::MPEGHD, {false, 1, 3, 4}, 24, {25, 1}, false},
    {"dv-mono", PaldEssenceFormat::DV, {false, 1, 2, 4}, 16},
};

inline RewrapFormat const* rewrapFormatNamed(std::string const& name)
{
    for (RewrapFormat const& format : RewrapFormats)
        if (name == format.name)
            return &format;
    return nullptr;
}

// What a rewrap makes of a clip beside its essence.
struct RewrapOptions {
    // The header's duration; -1: found out on the way (the footer carries
    // it, and the header gets it once the file is written).
    std::int64_t duration = -1;
    // The edit units taken from the start of the file; none: all of them.
    std::optional<std::size_t> frames;
    // The clip's start timecode as a frame count.
    std::int64_t startTimecode = 0;
};

struct RewrapResult {
    std::size_t units = 0;
    // The material package's UMID, the clip's own.
    UMID umid;
};

// Rewraps the file `in` into `out` through our reader, driver and writer
// and the toolkit's file output.
inline RewrapResult rewrapFile(RewrapFormat const& format, std::string const& in, std::string const& out,
                               RewrapOptions const& options)
{
    std::shared_ptr<PaldDefaultMetadata> const metadata =
        rewrapMetadata(format.format, format.sound.channels, format.bits, options.duration, format.editRate,
                       options.startTimecode, format.progressive);
    auto source = std::make_shared<ReadingSource>(in, metadata, format.sound, 16, options.frames);
    // An edit unit in one system call or two, not one per element.
    auto stream = std::make_shared<PaldFileOutputStream>(out);
    // The pictures (and D-10's sound) are written from the input's mapping.
    if (auto const region = source->mappedRegion())
        stream->pointInto(region->owner, region->begin, region->size);
    createPaldDriver(source)->drive(createPaldWriter(stream));
    stream->close();
    if (!*stream)
        throw std::ios_base::failure("cannot write " + out);
    return {source->units(), metadata->materialPackageUID};
}

inline std::size_t rewrapFile(RewrapFormat const& format, std::string const& in, std::string const& out,
                              std::int64_t duration)
{
    return rewrapFile(format, in, out, RewrapOptions{duration, std::nullopt, 0}).units;
}
