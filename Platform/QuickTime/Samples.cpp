/*
 * Adds samples to a media and reads them back by decode time or sample number. The adding calls
 * turn their arguments into Additions, number the descriptions through a Descriptions object and
 * hand both to addAll, which checks the whole batch, stores any bytes, and then changes the media.
 * The reading calls look a sample up in the SampleStore and limit the run to what one group and
 * one duration cover; readSamples fetches the bytes from memory or a file. A QTSampleTableRecord
 * gathers references apart from a media until AddSampleTableToMedia copies a range of them in.
 * Callers count samples and descriptions from 1, while the SampleStore counts samples from 0.
 */
#include "QuickTime/Samples.h"

#include "QuickTime/Environment.h"
#include "QuickTime/Model.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

namespace QuickTime {

using detail::Bytes;
using detail::setMoviesError;

// Belongs to no media: its descriptions are not checked against a media kind, and its times stay
// in its own scale, until AddSampleTableToMedia copies samples out of it.
struct QTSampleTableRecord {
    struct Entry {
        std::uint64_t offset;
        // Bytes of one sample, not of the whole entry: a range that starts inside the entry skips
        // this many bytes per sample.
        std::uint64_t sizeEach;
        std::int64_t duration;
        std::int64_t displayOffset;
        std::uint64_t count;
        MediaSampleFlags flags;
        // Counts from 1 into the descriptions of this table, not into those of a media.
        QTSampleDescriptionID description;
    };
    TimeScale timeScale = 0;
    std::vector<Bytes> descriptions;
    // In sample number order. An entry does not store its first sample number, so a reader adds up
    // the counts before it.
    std::vector<Entry> entries;
    // The sum of the counts of all entries; it must grow with each entry added, since new sample
    // numbers come from it.
    std::uint64_t sampleCount = 0;
};

namespace {

// Samples about to be added: checked as a whole before the media changes.
struct Addition {
    // For samples that bring their bytes this starts as 0, and storeBytes fills in the place they
    // got.
    std::uint64_t offset = 0;
    std::uint64_t sizeEach = 0;
    std::uint64_t count = 0;
    std::int64_t duration = 0;
    std::int64_t displayOffset = 0;
    MediaSampleFlags flags = 0;
    // Counts from 1 as numbered by Descriptions; 0 stands for no usable description and makes
    // checkAddition refuse the batch.
    std::uint32_t description = 0;
    // Not owned: the bytes must live until addAll returns.
    Bytes const* bytes = nullptr; // sample bytes to store, when not a reference
};

// Finds descriptions among the media's (equal bytes share an index) and
// numbers new ones after them; commit() adds the new ones.
class Descriptions {
public:
    // Numbers are worked out from the current size of the media's list, so nothing else may add
    // descriptions to the media between indexOf() and commit().
    explicit Descriptions(MediaRecord& media) : media_(media) {}

    // The index of the description, or 0 when it is not a valid description
    // of the media's kind.
    std::uint32_t indexOf(Bytes const& bytes)
    {
        // Checked before the search, so bytes of the wrong kind give 0 even if the caller has used
        // them before.
        if (bytes.empty() || detail::checkDescription(media_.descriptionKind(), bytes) != noErr)
            return 0;
        // Callers mostly repeat the description they used last.
        for (std::size_t i = media_.descriptions.size(); i-- > 0;)
            if (media_.descriptions[i] == bytes)
                return static_cast<std::uint32_t>(i + 1);
        // A new description that turns up twice before commit() gets one number, as one already in
        // the media would.
        for (std::size_t i = 0; i < added_.size(); ++i)
            if (added_[i] == bytes)
                return static_cast<std::uint32_t>(media_.descriptions.size() + i + 1);
        // With 2 descriptions in the media, the first new one becomes 3 and the next one 4. The
        // media itself is unchanged until commit().
        added_.push_back(bytes);
        return static_cast<std::uint32_t>(media_.descriptions.size() + added_.size());
    }

    // Takes a number from indexOf(), whether committed or not. It must not be 0, because 1 is
    // subtracted from it. A later indexOf() may move the added bytes, so do not keep the reference
    // across one.
    Bytes const& bytesOf(std::uint32_t index) const
    {
        return index <= media_.descriptions.size() ? media_.descriptions[index - 1]
                                                   : added_[index - 1 - media_.descriptions.size()];
    }

    // Appends in the order of numbering, so the numbers already handed out become the real indexes
    // in the media.
    void commit()
    {
        for (Bytes& bytes : added_)
            media_.descriptions.push_back(std::move(bytes));
        added_.clear();
    }

private:
    MediaRecord& media_;
    std::vector<Bytes> added_;
};

// The description a call names: its own, or the media's last for none.
std::uint32_t descriptionFor(Descriptions& descriptions, MediaRecord const& media, SampleDescriptionHandle handle)
{
    // Without a handle the last index equals the size of the list. A media with no descriptions
    // gives 0, which checkAddition refuses later.
    if (handle == nullptr)
        return media.descriptions.empty() ? 0 : static_cast<std::uint32_t>(media.descriptions.size());
    return descriptions.indexOf(detail::descriptionBytes(handle));
}

// The data reference a description's samples go to (an index of 0 means 1).
detail::DataRefEntry* dataRefOf(MediaRecord& media, Bytes const& description)
{
    // The index is the signed 16-bit value at byte 14 of the description; negative values are
    // raised to 1 as well. The description must hold at least 16 bytes.
    std::size_t index = static_cast<std::size_t>(std::max<SInt16>(1, detail::loadNative<SInt16>(description.data() + 14)));
    return index <= media.dataRefs.size() ? &media.dataRefs[index - 1] : nullptr;
}

// Changes nothing, so addAll can run it over the whole batch before the first byte is stored.
OSErr checkAddition(MediaRecord const& media, Descriptions const& descriptions, Addition const& addition)
{
    // The test for description 0 has to come first, as bytesOf() below cannot take 0. Dividing the
    // room left after the offset by the size tests that offset + count * sizeEach fits in 64 bits
    // without computing a product that could wrap. A size of 0 skips that division.
    if (addition.description == 0 || addition.count == 0 || addition.duration < 0 ||
        addition.sizeEach > std::numeric_limits<std::uint32_t>::max() ||
        addition.count > std::numeric_limits<std::uint32_t>::max() ||
        addition.offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ||
        (addition.sizeEach != 0 &&
         addition.count > (std::numeric_limits<std::uint64_t>::max() - addition.offset) / addition.sizeEach))
        return paramErr;
    if (media.type == SoundMediaType) {
        // One size for every sample of a sound media: the description's
        // bytes per audio frame.
        std::uint32_t const bytesPerFrame = detail::soundBytesPerFrame(descriptions.bytesOf(addition.description));
        // A result of 0 from soundBytesPerFrame sets no size to compare with, and the test is
        // passed over.
        if (bytesPerFrame != 0 && addition.sizeEach != bytesPerFrame)
            return paramErr;
        // The size is also compared with the last group already in the media; an empty media has
        // none, so the first samples are not held to it.
        if (media.samples.groupCount() > 0 &&
            media.samples.groupSize(media.samples.groupCount() - 1) != addition.sizeEach)
            return paramErr;
    }
    return noErr;
}

// Appends sample bytes to the data of a reference; the offset they got.
OSErr storeBytes(detail::DataRefEntry& entry, Bytes const& bytes, std::uint64_t& offset)
{
    // In memory the bytes go to the end, and the old size is their offset: data of 500 bytes gives
    // offset 500. Running out of memory becomes a status here instead of an exception.
    if (entry.holdsMemory()) {
        try {
            offset = entry.memory.size();
            entry.memory.insert(entry.memory.end(), bytes.begin(), bytes.end());
        } catch (std::bad_alloc const&) {
            return memFullErr;
        }
        return noErr;
    }
    // Of the references not held in memory, only an alias with a path can be written to.
    if (entry.type != AliasDataHandlerSubType || !entry.path)
        return dataNotOpenForWrite;
    // The descriptor is opened on the first write and kept in the entry for later ones. There is
    // no O_CREAT, so the file must already exist.
    if (entry.appendFile < 0) {
        entry.appendFile = ::open(entry.path->c_str(), O_WRONLY | O_CLOEXEC);
        if (entry.appendFile < 0)
            return detail::statusOfErrno(errno);
    }
    // The end is looked up on every call, so the bytes go after whatever the file holds by now. It
    // is also the length to return to if a write fails.
    off_t const end = ::lseek(entry.appendFile, 0, SEEK_END);
    if (end < 0)
        return detail::statusOfErrno(errno);
    std::size_t written = 0;
    while (written < bytes.size()) {
        // pwrite may take fewer bytes than asked. If 60 of 100 are written, the next pass writes
        // the other 40 at end + 60.
        ssize_t const n = ::pwrite(entry.appendFile, bytes.data() + written, bytes.size() - written,
                                   end + static_cast<off_t>(written));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes nothing is treated as a full disk; trying again could loop for ever.
        if (n <= 0) {
            // Saved before ftruncate, which may set errno itself.
            int const error = n < 0 ? errno : ENOSPC;
            // Leaves the file as it was: no sample owns a partial write.
            if (::ftruncate(entry.appendFile, end) != 0) {
            }
            return detail::statusOfErrno(error);
        }
        written += static_cast<std::size_t>(n);
    }
    offset = static_cast<std::uint64_t>(end);
    return noErr;
}

// Checks the additions, stores their bytes, then adds them: all or none.
OSErr addAll(MediaRecord& media, Descriptions& descriptions, std::vector<Addition>& additions,
             TimeValue64* firstDecodeTime)
{
    // The whole batch is checked before anything is stored, so a bad last addition leaves the data
    // and the media as they were.
    for (Addition const& addition : additions)
        if (OSErr const status = checkAddition(media, descriptions, addition); status != noErr)
            return status;
    // References have no bytes and keep the offset they came with; for the others storeBytes
    // writes the offset into the addition, which is why this loop is not const.
    for (Addition& addition : additions) {
        if (addition.bytes == nullptr)
            continue;
        detail::DataRefEntry* const entry = dataRefOf(media, descriptions.bytesOf(addition.description));
        if (entry == nullptr)
            return media.dataRefs.empty() ? dataNoDataRef : badDataRefIndex;
        if (OSErr const status = storeBytes(*entry, *addition.bytes, addition.offset); status != noErr)
            return status;
    }
    // Comes after the last step that can return an error status, so a refused batch adds no
    // descriptions. The numbers in the additions now match the media's list.
    descriptions.commit();
    // Read before the appends, which make the media longer: if it lasts 3000 units now, the first
    // new sample begins at 3000.
    std::int64_t const start = media.samples.decodeDuration();
    bool const sound = media.type == SoundMediaType;
    // For sound the last argument asks for a chunk per addition; other media may continue the last
    // chunk.
    for (Addition const& addition : additions)
        media.samples.append(addition.offset, addition.sizeEach, addition.count, addition.duration,
                             addition.displayOffset, addition.flags, addition.description, sound);
    if (firstDecodeTime != nullptr)
        *firstDecodeTime = start;
    return noErr;
}

// A time too large for TimeValue becomes its largest value instead of wrapping to a wrong one.
// Only the upper end is limited.
TimeValue toTimeValue(TimeValue64 value)
{
    return static_cast<TimeValue>(std::min<TimeValue64>(value, std::numeric_limits<TimeValue>::max()));
}

// A sample flags word given as a 16-bit value: its bits, not its sign.
MediaSampleFlags shortFlags(short flags)
{
    // The short 0x8000 is -32768, and widening it directly would set all the upper bits too. Going
    // through UInt16 keeps it 0x8000.
    return static_cast<UInt16>(flags);
}

} // namespace

// Stores the given bytes in the media's data and adds samples that point at them. The data may be
// null when the size is 0.
OSErr AddMediaSample2(Media media, UInt8 const* dataIn, ByteCount size, TimeValue64 decodeDurationPerSample,
                      TimeValue64 displayOffset, SampleDescriptionHandle sampleDescription, ItemCount numberOfSamples,
                      MediaSampleFlags sampleFlags, TimeValue64* sampleDecodeTimeOut)
{
    if (media == nullptr)
        return setMoviesError(invalidMedia);
    // The bytes are shared out evenly, so the size must be a multiple of the count: 6408 bytes in
    // 1602 samples make 4 each. A count of 0 is refused before the division.
    if ((dataIn == nullptr && size > 0) || numberOfSamples == 0 || size % numberOfSamples != 0)
        return setMoviesError(paramErr);
    Descriptions descriptions(*media);
    // A copy of the caller's data that the addition below points to, so it must stay in scope
    // until addAll is done.
    Bytes const bytes(dataIn, dataIn + size);
    std::vector<Addition> additions{Addition{0, size / numberOfSamples, numberOfSamples, decodeDurationPerSample,
                                             displayOffset, sampleFlags,
                                             descriptionFor(descriptions, *media, sampleDescription), &bytes}};
    return setMoviesError(addAll(*media, descriptions, additions, sampleDecodeTimeOut));
}

// Checks the part of the handle that is wanted, then leaves the work and the error record to
// AddMediaSample2, with a display offset of 0.
OSErr AddMediaSample(Media media, Handle dataIn, long inOffset, unsigned long size, TimeValue durationPerSample,
                     SampleDescriptionHandle sampleDescription, long numberOfSamples, short sampleFlags,
                     TimeValue* sampleTime)
{
    if (media == nullptr)
        return setMoviesError(invalidMedia);
    // The size is compared with the handle first, so the subtraction after it cannot wrap. A
    // handle of 100 bytes and a size of 40 allow offsets up to 60.
    if (dataIn == nullptr || inOffset < 0 || numberOfSamples <= 0 ||
        static_cast<unsigned long>(GetHandleSize(dataIn)) < size ||
        static_cast<unsigned long>(inOffset) > static_cast<unsigned long>(GetHandleSize(dataIn)) - size)
        return setMoviesError(paramErr);
    // Taken as 64 bits and narrowed afterwards; the caller's variable is left alone on failure.
    TimeValue64 time = 0;
    OSErr const status =
        AddMediaSample2(media, reinterpret_cast<UInt8 const*>(*dataIn) + inOffset, size, durationPerSample, 0,
                        sampleDescription, static_cast<ItemCount>(numberOfSamples), shortFlags(sampleFlags), &time);
    if (status == noErr && sampleTime != nullptr)
        *sampleTime = toTimeValue(time);
    return status;
}

// Describes data that already lies in the data reference: no bytes are stored, and the null bytes
// pointer makes addAll keep the given offset.
OSErr AddMediaSampleReference(Media media, long dataOffset, unsigned long size, TimeValue durationPerSample,
                              SampleDescriptionHandle sampleDescription, long numberOfSamples, short sampleFlags,
                              TimeValue* sampleTime)
{
    if (media == nullptr)
        return setMoviesError(invalidMedia);
    // The test for a count of 0 or less must come before the remainder, which cannot be taken by
    // 0.
    if (dataOffset < 0 || numberOfSamples <= 0 || size % static_cast<unsigned long>(numberOfSamples) != 0)
        return setMoviesError(paramErr);
    Descriptions descriptions(*media);
    std::vector<Addition> additions{Addition{static_cast<std::uint64_t>(dataOffset),
                                             size / static_cast<unsigned long>(numberOfSamples),
                                             static_cast<std::uint64_t>(numberOfSamples), durationPerSample, 0,
                                             shortFlags(sampleFlags),
                                             descriptionFor(descriptions, *media, sampleDescription), nullptr}};
    TimeValue64 time = 0;
    OSErr const status = addAll(*media, descriptions, additions, &time);
    if (status == noErr && sampleTime != nullptr)
        *sampleTime = toTimeValue(time);
    return setMoviesError(status);
}

OSErr AddMediaSampleReferences64(Media media, SampleDescriptionHandle sampleDescription, long numberOfReferences,
                                 SampleReference64Ptr sampleRefs, TimeValue* sampleTime)
{
    if (media == nullptr)
        return setMoviesError(invalidMedia);
    if (numberOfReferences <= 0 || sampleRefs == nullptr)
        return setMoviesError(paramErr);
    Descriptions descriptions(*media);
    // One description serves all references of the call, so it is looked up once.
    std::uint32_t const description = descriptionFor(descriptions, *media, sampleDescription);
    std::vector<Addition> additions;
    for (long i = 0; i < numberOfReferences; ++i) {
        SampleReference64Record const& reference = sampleRefs[i];
        // One bad reference refuses the call while the additions are still only a local list, so
        // none of the earlier ones reach the media.
        if (reference.dataOffset < 0 || reference.numberOfSamples == 0 ||
            reference.dataSize % reference.numberOfSamples != 0)
            return setMoviesError(paramErr);
        additions.push_back(Addition{static_cast<std::uint64_t>(reference.dataOffset),
                                     reference.dataSize / reference.numberOfSamples, reference.numberOfSamples,
                                     reference.durationPerSample, 0, shortFlags(reference.sampleFlags), description,
                                     nullptr});
    }
    // The decode time of the first reference's first sample; the others follow it in order.
    TimeValue64 time = 0;
    OSErr const status = addAll(*media, descriptions, additions, &time);
    if (status == noErr && sampleTime != nullptr)
        *sampleTime = toTimeValue(time);
    return setMoviesError(status);
}

namespace {

// The run of samples from `sample` that one reference can describe: one
// group (size, offset, flags), one duration, one description.
std::uint64_t runFrom(detail::SampleStore const& samples, std::uint64_t sample)
{
    // In a group of samples 10 to 19, sample 14 has 6 left. If its duration run has 4 left, the
    // result is 4. The description needs no test, since a group has one.
    std::uint64_t const group = samples.groupOf(sample);
    std::uint64_t const inGroup = samples.groupFirstSample(group) + samples.groupSampleCount(group) - sample;
    return std::min(inGroup, samples.durationRunRemaining(sample));
}

// The index counts from 1 and must be valid; a null handle means the caller does not want the
// description.
void copyDescription(MediaRecord const& media, std::uint32_t index, SampleDescriptionHandle into)
{
    if (into == nullptr)
        return;
    Bytes const& bytes = media.descriptions[index - 1];
    Handle const handle = reinterpret_cast<Handle>(into);
    SetHandleSize(handle, static_cast<Size>(bytes.size()));
    // Copying after a failed resize could run past the block. The handle is dereferenced only here
    // because resizing may move its memory.
    if (MemError() == noErr)
        std::memcpy(*handle, bytes.data(), bytes.size());
}

} // namespace

OSErr GetMediaSampleReferences64(Media media, TimeValue time, TimeValue* sampleTime,
                                 SampleDescriptionHandle sampleDescription, long* sampleDescriptionIndex,
                                 long maxNumberOfEntries, long* actualNumberOfEntries, SampleReference64Ptr sampleRefs)
{
    if (media == nullptr)
        return setMoviesError(invalidMedia);
    // With room for 0 entries the array may be null; the call then still gives the sample time and
    // description.
    if (maxNumberOfEntries < 0 || (maxNumberOfEntries > 0 && sampleRefs == nullptr))
        return setMoviesError(paramErr);
    detail::SampleStore const& samples = media->samples;
    std::optional<std::uint64_t> const first = samples.sampleAtDecodeTime(time);
    if (!first)
        return setMoviesError(timeNotInMedia);
    // The call hands back one description, so the list ends at the first sample that uses another.
    std::uint32_t const description = samples.descriptionIndexOf(*first);
    long entries = 0;
    std::uint64_t sample = *first;
    while (entries < maxNumberOfEntries && sample < samples.sampleCount() &&
           samples.descriptionIndexOf(sample) == description) {
        std::uint64_t const size = samples.groupSize(samples.groupOf(sample));
        // The count and the byte size of an entry are 32-bit fields, so a long run is split. At 4
        // bytes each, 2000000000 samples give an entry of 1073741823, and the next pass goes on
        // with the remaining 926258177.
        std::uint64_t count = std::min<std::uint64_t>(runFrom(samples, sample), std::numeric_limits<UInt32>::max());
        if (size > 0)
            count = std::min<std::uint64_t>(count, std::numeric_limits<UInt32>::max() / size);
        // A sample larger than the 32-bit size field would give 0 here, and the loop would no
        // longer advance.
        if (count == 0)
            break;
        // The first entry may begin inside a group, so the offset is that of the sample, not of
        // its group. Only the low 16 bits of the flags fit.
        sampleRefs[entries] = SampleReference64Record{
            static_cast<SInt64>(samples.offsetOf(sample)), static_cast<UInt32>(size * count),
            toTimeValue(samples.durationOf(sample)), static_cast<UInt32>(count),
            static_cast<SInt16>(samples.groupFlags(samples.groupOf(sample)) & 0xFFFF)};
        ++entries;
        sample += count;
    }
    // The start of the sample found, which may lie before the time asked for.
    if (sampleTime != nullptr)
        *sampleTime = toTimeValue(samples.decodeTimeOf(*first));
    if (sampleDescriptionIndex != nullptr)
        *sampleDescriptionIndex = static_cast<long>(description);
    if (actualNumberOfEntries != nullptr)
        *actualNumberOfEntries = entries;
    copyDescription(*media, description, sampleDescription);
    return setMoviesError(noErr);
}

namespace {

// The entry's data file for reading, opened once.
int readableFile(detail::DataRefEntry const& entry, OSErr& status)
{
    // A negative value means not opened yet. Once set, the descriptor is shared by later reads.
    int file = entry.readFile.load(std::memory_order_acquire);
    if (file >= 0)
        return file;
    // The path is used without a test, so the caller must have made sure there is one.
    int const opened = ::open(entry.path->c_str(), O_RDONLY | O_CLOEXEC);
    if (opened < 0) {
        status = detail::statusOfErrno(errno);
        return -1;
    }
    // Two threads may both get here. The first to store its descriptor wins; for the other the
    // exchange fails and puts the stored one into `file`, so it closes its own and returns the
    // shared one.
    if (entry.readFile.compare_exchange_strong(file, opened, std::memory_order_acq_rel))
        return opened;
    ::close(opened);
    return file;
}

// Reads the bytes of a run of samples into the memory that `destination`
// gives for their size (nullptr: none could be had). The run is checked
// against the sample table and against the data it lies in before anything
// is asked for: nothing larger than the file is allocated for it.
template <class Destination>
OSErr readSamples(MediaRecord const& media, std::uint64_t sample, std::uint64_t count,
                  Destination const& destination)
{
    detail::SampleStore const& samples = media.samples;
    // The count is compared with the samples left, not added to the sample number, so a huge count
    // cannot wrap past the test.
    if (sample >= samples.sampleCount() || count == 0 || count > samples.sampleCount() - sample)
        return paramErr;
    std::uint64_t const group = samples.groupOf(sample);
    // The run must stay in one group: only there do the bytes lie one after the other with one
    // size, so that a single offset and product describe them.
    if (count > samples.groupFirstSample(group) + samples.groupSampleCount(group) - sample)
        return paramErr;
    Bytes const& description = media.descriptions[samples.descriptionIndexOf(sample) - 1];
    // The same rule as in dataRefOf: 0 and negative values mean the first reference.
    auto const index = static_cast<std::size_t>(std::max<SInt16>(1, detail::loadNative<SInt16>(description.data() + 14)));
    if (index > media.dataRefs.size())
        return badDataRefIndex;
    detail::DataRefEntry const& entry = media.dataRefs[index - 1];
    std::uint64_t const offset = samples.offsetOf(sample);
    std::uint64_t const size = samples.groupSize(group) * count;
    if (entry.holdsMemory()) {
        // The offset is tested first so that the subtraction cannot wrap. With 1000 bytes held and
        // offset 900, at most 100 can be read.
        if (offset > entry.memory.size() || size > entry.memory.size() - offset)
            return invalidDataRef;
        std::uint8_t* const into = destination(size);
        if (into == nullptr)
            return memFullErr;
        std::copy_n(entry.memory.begin() + static_cast<std::ptrdiff_t>(offset), size, into);
        return noErr;
    }
    // Only files can be read here: an alias that names no file, or a
    // reference of another kind, has no data for this layer.
    if (entry.type != AliasDataHandlerSubType || !entry.path)
        return couldNotResolveDataRef;
    OSErr status = noErr;
    int const file = readableFile(entry, status);
    if (file < 0)
        return status;
    // The length is asked again only when the run lies past what was seen:
    // a file cut since gives a short read below.
    std::uint64_t length = entry.readFileLength.load(std::memory_order_relaxed);
    if (offset > length || size > length - offset) {
        struct stat info {};
        if (::fstat(file, &info) != 0)
            return readErr;
        length = static_cast<std::uint64_t>(info.st_size);
        // Relaxed order is enough because the length guards no other data; an outdated smaller
        // value just costs another fstat.
        entry.readFileLength.store(length, std::memory_order_relaxed);
        if (offset > length || size > length - offset)
            return readErr;
    }
    std::uint8_t* const into = destination(size);
    if (into == nullptr)
        return memFullErr;
    // pread takes its position as an argument, so threads sharing the descriptor do not disturb
    // each other. A short read continues from `done`.
    for (std::uint64_t done = 0; done < size;) {
        ssize_t const n = ::pread(file, into + done, static_cast<std::size_t>(size - done),
                                  static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        // 0 means the file ended before the run did; it is an error, not a reason to try again.
        if (n <= 0)
            return readErr;
        done += static_cast<std::uint64_t>(n);
    }
    return noErr;
}

} // namespace

// The vector is resized only once the run has passed its checks, so a refused run leaves it alone.
// A read that fails later may leave it partly filled. A failed allocation is passed on as nullptr,
// which readSamples reports as memFullErr.
OSErr detail::readSampleBytes(MediaRecord const& media, std::uint64_t sample, std::uint64_t count, Bytes& into)
{
    return readSamples(media, sample, count, [&into](std::uint64_t size) -> std::uint8_t* {
        try {
            into.resize(static_cast<std::size_t>(size));
        } catch (std::bad_alloc const&) {
            return nullptr;
        }
        return into.data();
    });
}

OSErr GetMediaSample2(Media media, UInt8* dataOut, ByteCount maxDataSize, ByteCount* size, TimeValue64 decodeTime,
                      TimeValue64* sampleDecodeTime, TimeValue64* decodeDuration, TimeValue64* displayOffset,
                      SampleDescriptionHandle sampleDescription, ItemCount* sampleDescriptionIndex,
                      ItemCount maxNumberOfSamples, ItemCount* numberOfSamples, MediaSampleFlags* sampleFlags)
{
    if (media == nullptr)
        return setMoviesError(invalidMedia);
    detail::SampleStore const& samples = media->samples;
    std::optional<std::uint64_t> const sample = samples.sampleAtDecodeTime(decodeTime);
    // Sound asked at or past its end reports invalidTime; a time not found otherwise reports
    // timeNotInMedia.
    if (!sample)
        return setMoviesError(media->type == SoundMediaType && decodeTime >= samples.decodeDuration() ? invalidTime
                                                                                                       : timeNotInMedia);
    std::uint64_t const group = samples.groupOf(*sample);
    // A maximum of 0 is taken as 1. With 1602 samples left in the run, a maximum of 500 gives 500,
    // and a maximum of 5000 gives 1602.
    std::uint64_t const count = std::min<std::uint64_t>(std::max<ItemCount>(1, maxNumberOfSamples),
                                                        runFrom(samples, *sample));
    // Without a buffer nothing is read, so a caller can ask for the size first. A buffer too small
    // for the run fails before any result is written; the count is not cut to fit.
    if (dataOut != nullptr) {
        if (samples.groupSize(group) * count > maxDataSize)
            return setMoviesError(paramErr);
        // Straight into the caller's memory, which holds the run (above).
        if (OSErr const status = readSamples(*media, *sample, count, [dataOut](std::uint64_t) { return dataOut; });
            status != noErr)
            return setMoviesError(status);
    }
    if (size != nullptr)
        *size = static_cast<ByteCount>(samples.groupSize(group) * count);
    if (sampleDecodeTime != nullptr)
        *sampleDecodeTime = samples.decodeTimeOf(*sample);
    if (decodeDuration != nullptr)
        *decodeDuration = samples.durationOf(*sample);
    if (displayOffset != nullptr)
        *displayOffset = samples.groupDisplayOffset(group);
    std::uint32_t const description = samples.descriptionIndexOf(*sample);
    if (sampleDescriptionIndex != nullptr)
        *sampleDescriptionIndex = description;
    if (numberOfSamples != nullptr)
        *numberOfSamples = static_cast<ItemCount>(count);
    if (sampleFlags != nullptr)
        *sampleFlags = samples.groupFlags(group);
    copyDescription(*media, description, sampleDescription);
    return setMoviesError(noErr);
}

void SampleNumToMediaDecodeTime(Media media, TimeValue64 logicalSampleNum, TimeValue64* sampleDecodeTime,
                                TimeValue64* sampleDecodeDuration)
{
    // Both results are written even on failure, as 0. The function returns nothing, so the status
    // is found only through the movies error.
    TimeValue64 time = 0;
    TimeValue64 duration = 0;
    if (media == nullptr) {
        setMoviesError(invalidMedia);
    } else if (logicalSampleNum < 1 || static_cast<std::uint64_t>(logicalSampleNum) > media->samples.sampleCount()) {
        setMoviesError(invalidTime);
    } else {
        // Callers number samples from 1, the store from 0: number 1 is sample 0.
        auto const sample = static_cast<std::uint64_t>(logicalSampleNum - 1);
        time = media->samples.decodeTimeOf(sample);
        duration = media->samples.durationOf(sample);
        setMoviesError(noErr);
    }
    if (sampleDecodeTime != nullptr)
        *sampleDecodeTime = time;
    if (sampleDecodeDuration != nullptr)
        *sampleDecodeDuration = duration;
}

// ---- sample tables ---------------------------------------------------------

OSStatus QTSampleTableCreateMutable(CFAllocatorRef, TimeScale timeScale, void*, QTMutableSampleTableRef* newSampleTable)
{
    // The allocator and the third argument are not used. The table is made with new, and the
    // caller gives it back through QTSampleTableRelease.
    if (newSampleTable == nullptr || timeScale <= 0)
        return paramErr;
    *newSampleTable = new (std::nothrow) QTSampleTableRecord;
    if (*newSampleTable == nullptr)
        return memFullErr;
    (*newSampleTable)->timeScale = timeScale;
    return noErr;
}

// Equal descriptions are not merged here and get separate IDs; Descriptions merges them when the
// table is added to a media.
OSStatus QTSampleTableAddSampleDescription(QTMutableSampleTableRef sampleTable,
                                           SampleDescriptionHandle sampleDescription, long,
                                           QTSampleDescriptionID* sampleDescriptionIDOut)
{
    if (sampleTable == nullptr || sampleDescription == nullptr)
        return paramErr;
    Bytes bytes = detail::descriptionBytes(sampleDescription);
    if (bytes.empty())
        return paramErr;
    sampleTable->descriptions.push_back(std::move(bytes));
    // The size after adding is the ID, so the first description gets 1.
    if (sampleDescriptionIDOut != nullptr)
        *sampleDescriptionIDOut = static_cast<QTSampleDescriptionID>(sampleTable->descriptions.size());
    return noErr;
}

OSStatus QTSampleTableAddSampleReferences(QTMutableSampleTableRef sampleTable, SInt64 dataOffset, ByteCount dataSize,
                                          TimeValue64 decodeDuration, TimeValue64 displayOffset,
                                          SInt64 numberOfSamples, MediaSampleFlags sampleFlags,
                                          QTSampleDescriptionID sampleDescriptionID, SInt64* newSampleNumOut)
{
    // The description must be added before the references that use it, because later code looks
    // the ID up without testing it again. Display offsets may be negative, decode durations may
    // not.
    if (sampleTable == nullptr || dataOffset < 0 || numberOfSamples <= 0 || decodeDuration < 0 ||
        sampleDescriptionID < 1 || static_cast<std::size_t>(sampleDescriptionID) > sampleTable->descriptions.size())
        return paramErr;
    sampleTable->entries.push_back({static_cast<std::uint64_t>(dataOffset), dataSize, decodeDuration, displayOffset,
                                    static_cast<std::uint64_t>(numberOfSamples), sampleFlags, sampleDescriptionID});
    // Must come before the total grows: in a table of 300 samples the new ones begin at number
    // 301.
    if (newSampleNumOut != nullptr)
        *newSampleNumOut = static_cast<SInt64>(sampleTable->sampleCount + 1);
    sampleTable->sampleCount += static_cast<std::uint64_t>(numberOfSamples);
    return noErr;
}

SInt64 QTSampleTableGetNumberOfSamples(QTSampleTableRef sampleTable)
{
    return sampleTable == nullptr ? 0 : static_cast<SInt64>(sampleTable->sampleCount);
}

// Frees the table at once, whoever else still holds the pointer; null does nothing. Media that
// took samples from it keep their own copies.
void QTSampleTableRelease(QTSampleTableRef sampleTable)
{
    delete sampleTable;
}

OSErr AddSampleTableToMedia(Media media, QTSampleTableRef sampleTable, SInt64 startSampleNum,
                            SInt64 numberOfSamples, TimeValue64* sampleDecodeTimeOut)
{
    if (media == nullptr)
        return setMoviesError(invalidMedia);
    // The start may lie just past the last sample if the count is 0; no samples are added then.
    // Comparing with what is left after the start avoids a sum that could overflow.
    if (sampleTable == nullptr || startSampleNum < 1 || numberOfSamples < 0 ||
        static_cast<std::uint64_t>(startSampleNum - 1) > sampleTable->sampleCount ||
        static_cast<std::uint64_t>(numberOfSamples) > sampleTable->sampleCount - static_cast<std::uint64_t>(startSampleNum - 1))
        return setMoviesError(paramErr);
    bool const sound = media->type == SoundMediaType;
    // Times are converted only when the scales differ, so equal scales keep the exact values.
    bool const rescale = sampleTable->timeScale != media->timeScale;
    auto const convert = [&](std::int64_t value) {
        return rescale ? detail::rescale(value, media->timeScale, sampleTable->timeScale) : value;
    };
    Descriptions descriptions(*media);
    // Position i holds the media's index for table ID i + 1. A description the media cannot take
    // gives 0, which fails the call only if a chosen sample uses it.
    std::vector<std::uint32_t> indexes;
    for (Bytes const& bytes : sampleTable->descriptions)
        indexes.push_back(descriptions.indexOf(bytes));

    std::vector<Addition> additions;
    std::uint64_t const first = static_cast<std::uint64_t>(startSampleNum - 1);
    std::uint64_t const last = first + static_cast<std::uint64_t>(numberOfSamples);
    std::uint64_t entryStart = 0;
    // Takes the part of each entry inside the range. With entries of 100 and 200 samples, start 51
    // and count 100 give the range 50 to 150: samples 50 to 99 of the first entry and the first 50
    // of the second.
    for (auto const& entry : sampleTable->entries) {
        std::uint64_t const entryEnd = entryStart + entry.count;
        std::uint64_t const from = std::max(entryStart, first);
        std::uint64_t const to = std::min(entryEnd, last);
        if (from < to) {
            Addition addition;
            // Skips the entry's samples before the range: starting at its sample 50 with 4 bytes
            // each adds 200 to the offset.
            addition.offset = entry.offset + (from - entryStart) * entry.sizeEach;
            addition.sizeEach = entry.sizeEach;
            addition.count = to - from;
            // A sound sample is one audio frame, one unit of the media's
            // time scale (its sample rate), whatever the table's scale.
            addition.duration = sound && rescale ? 1 : convert(entry.duration);
            // Sound samples get no display offset, whatever the table says.
            addition.displayOffset = sound ? 0 : convert(entry.displayOffset);
            addition.flags = entry.flags;
            addition.description = indexes[static_cast<std::size_t>(entry.description - 1)];
            additions.push_back(addition);
        }
        // Must run for entries outside the range too, or the ones after them would get wrong
        // sample numbers.
        entryStart = entryEnd;
    }
    return setMoviesError(addAll(*media, descriptions, additions, sampleDecodeTimeOut));
}

} // namespace QuickTime
