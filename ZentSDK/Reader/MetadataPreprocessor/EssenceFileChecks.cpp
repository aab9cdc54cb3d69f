#include "ZentSDK/Reader/MetadataPreprocessor/EssenceFileChecks.h"

#include "Labels/CommonLabels.h"
#include "Labels/EssenceLabels.h"
#include "Labels/FrontEndLabels.h"
#include "ZentSDK/SDKCommon/MXFUtil.h"
#include "ZentSDK/SDKCommon/SDKException.h"
#include "ZentSDK/SDKCommon/StringUtils.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace ZENTCORE::NS_ClipReader {

namespace {

using Octets = std::vector<unsigned char>;

constexpr std::uint64_t KeySize = 16;
constexpr std::uint64_t LongestLength = 9;
constexpr std::uint64_t RunIn = 65536;
// A partition pack's value up to its essence container batch: versions, KAG,
// six offsets and counts, two stream ids, the operational pattern, then the
// batch's count and item size.
constexpr std::uint64_t PackValueBeforeLabels = 80;
constexpr std::uint64_t BatchHeader = 8;
constexpr std::uint64_t LabelSize = 16;
// Labels looked at; a sound file names one or two.
constexpr std::uint64_t MostLabels = 64;
// An extended UMID's universal label starts so.
constexpr std::array<unsigned char, 4> UmidLabel{0x06, 0x0A, 0x2B, 0x34};
constexpr std::uint64_t RecordUmidOffset = 24;

// Any header partition pack: open or closed, complete or not.
constexpr KLVKeyMask HeaderPartitionPackMask = KLVKeyMask(HeaderClosedCompletePartitionPackKey).withWildcard(14);
// A broadcast wave or AES3 essence container of any wrapping.
constexpr KLVKeyMask SoundContainerMask = KLVKeyMask(AES3ContainerClipWrapped).withWildcard(14);
constexpr std::array<KLVKeyMask, 2> ClipWrappedSoundElementMasks{BWFClipWrappedSoundElementMask,
                                                                 AES3ClipWrappedSoundElementMask};
// The picture elements of D-10 and DV video files, of any element count and
// number.
constexpr std::array<KLVKeyMask, 2> SDPictureElementMasks{KLVKeyMask(D10PictureElementKey).withWildcard(13),
                                                          KLVKeyMask(DVFrameWrappedElementKey).withWildcard(13)};

// One separate file, open while it is checked.
class CheckedFile {
public:
    CheckedFile(SeparateFileIO& io, std::wstring const& root, std::wstring const& path)
        : io_(io), path_(path), fd_(io.openRead(root, path))
    {
        if (fd_ < 0)
            throw SDKException(__FILE__, __LINE__, SDKError::FileRead, L"file open error: " + path);
        try {
            size_ = static_cast<std::uint64_t>(std::max(io_.size(fd_), 0LL));
        } catch (...) {
            io_.close(fd_);
            throw;
        }
    }
    CheckedFile(CheckedFile const&) = delete;
    CheckedFile& operator=(CheckedFile const&) = delete;
    ~CheckedFile()
    {
        try {
            io_.close(fd_);
        } catch (SDKException const&) {
            // Only read: a failed close loses nothing.
        }
    }

    std::uint64_t size() const { return size_; }

    // Up to `count` octets at `offset`: fewer where the file ends.
    Octets read(std::uint64_t offset, std::uint64_t count) const
    {
        if (offset >= size_)
            return {};
        Octets octets(static_cast<std::size_t>(std::min(count, size_ - offset)));
        if (!octets.empty()) {
            io_.seek(fd_, static_cast<long long>(offset));
            io_.read(fd_, static_cast<long long>(octets.size()), octets.data());
        }
        return octets;
    }

    [[noreturn]] void refuse(unsigned long line, std::string const& why) const
    {
        throw SDKException(__FILE__, line, SDKError::Content, util::narrow(path_) + ": " + why);
    }

    // The clip's essence lies inside the file.
    void requireInside(unsigned long line, ByteExtent const& essence, char const* what) const
    {
        if (essence.start < 0 || essence.size < 0 || static_cast<std::uint64_t>(essence.start) > size_ ||
            static_cast<std::uint64_t>(essence.size) > size_ - static_cast<std::uint64_t>(essence.start))
            refuse(line, std::to_string(essence.size) + " octets of " + what + " from header = " +
                             std::to_string(essence.start) + " pass the file's end at " + std::to_string(size_));
    }

private:
    SeparateFileIO& io_;
    std::wstring path_;
    int fd_;
    std::uint64_t size_ = 0;
};

std::uint64_t bigEndian(unsigned char const* at, std::size_t count)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value = value << 8 | at[i];
    return value;
}

// The BER length after the key at `item`, of which `held` octets from the
// key on are in memory: the size of its field and its value; nothing when the
// field is not all there or of a form MXF does not use (0x80, more than
// eight octets).
struct Length {
    std::uint64_t size = 0;
    std::uint64_t value = 0;
};

std::optional<Length> lengthAfterKey(unsigned char const* item, std::uint64_t held)
{
    if (held <= KeySize || item[KeySize] == 0x80)
        return std::nullopt;
    std::uint64_t const size = MXF::readMXFLSize(item);
    if (size > LongestLength || size > held - KeySize)
        return std::nullopt;
    return Length{size, MXF::readMXFLength(item)};
}

// The essence container labels of the header partition pack, which stands at
// the start of the file or after a run-in.
std::vector<KLVKey> headerPackLabels(CheckedFile const& file)
{
    auto const packAt = [](Octets const& octets, std::size_t at) {
        return at + KeySize <= octets.size() && HeaderPartitionPackMask.matches(KLVKey(octets.data() + at));
    };
    std::size_t at = 0;
    if (!packAt(file.read(0, KeySize), 0)) {
        Octets const start = file.read(0, RunIn + KeySize);
        while (at + KeySize <= start.size() && !packAt(start, at))
            ++at;
        if (at + KeySize > start.size())
            file.refuse(__LINE__, "no header partition pack");
    }
    Octets const pack = file.read(at, KeySize + LongestLength + PackValueBeforeLabels + BatchHeader);
    Length const length = lengthAfterKey(pack.data(), pack.size()).value_or(Length{});
    std::uint64_t const value = KeySize + length.size;
    if (length.size == 0 || length.value < PackValueBeforeLabels + BatchHeader ||
        pack.size() < value + PackValueBeforeLabels + BatchHeader)
        file.refuse(__LINE__, "header partition pack of " + std::to_string(length.value) + " octets");
    unsigned char const* const batch = pack.data() + value + PackValueBeforeLabels;
    std::uint64_t const count = bigEndian(batch, 4);
    std::uint64_t const itemSize = bigEndian(batch + 4, 4);
    std::uint64_t const room = (length.value - PackValueBeforeLabels - BatchHeader) / LabelSize;
    if (itemSize != LabelSize || count > room)
        file.refuse(__LINE__, "essence container batch of " + std::to_string(count) + " x " + std::to_string(itemSize));
    std::uint64_t const kept = std::min(count, MostLabels);
    Octets const labels = file.read(at + value + PackValueBeforeLabels + BatchHeader, kept * LabelSize);
    std::vector<KLVKey> keys;
    for (std::size_t i = 0; (i + 1) * LabelSize <= labels.size(); ++i)
        keys.emplace_back(labels.data() + i * LabelSize);
    return keys;
}

// The length of the clip-wrapped sound element whose value begins at
// `header`, or nothing when no such element's key and length end there.
std::optional<std::uint64_t> soundElementEndingAt(CheckedFile const& file, std::uint64_t header)
{
    if (header < KeySize + 1)
        return std::nullopt;
    std::uint64_t const from = header - std::min(header, KeySize + LongestLength);
    Octets const before = file.read(from, header - from);
    if (before.size() != header - from)
        return std::nullopt;
    for (std::uint64_t lengthSize = 1; lengthSize <= LongestLength; ++lengthSize) {
        if (before.size() < KeySize + lengthSize)
            break;
        unsigned char const* const key = before.data() + before.size() - KeySize - lengthSize;
        std::optional<Length> const length = lengthAfterKey(key, KeySize + lengthSize);
        bool const sound = std::any_of(ClipWrappedSoundElementMasks.begin(), ClipWrappedSoundElementMasks.end(),
                                       [&](KLVKeyMask const& mask) { return mask.matches(KLVKey(key)); });
        if (sound && length && length->size == lengthSize)
            return length->value;
    }
    return std::nullopt;
}

// The file holds the clip's `essence`, whose first edit unit shows what
// `marks` looks for in its `count` octets from `offset` on (nothing to look
// at when the clip takes no octets).
template <class Marks>
void checkFirstEditUnit(SeparateFileIO& io, std::wstring const& root, std::wstring const& path, ByteExtent const& essence, char const* what,
                        std::uint64_t offset, std::uint64_t count, char const* missing, Marks const& marks)
{
    CheckedFile const file(io, root, path);
    file.requireInside(__LINE__, essence, what);
    if (essence.size == 0)
        return;
    auto const header = static_cast<std::uint64_t>(essence.start);
    if (!marks(file.read(header + offset, count)))
        file.refuse(__LINE__, std::string(missing) + " at header = " + std::to_string(header));
}

} // namespace

void checkSoundFile(SeparateFileIO& io, std::wstring const& root, std::wstring const& path, ByteExtent const& sound)
{
    CheckedFile const file(io, root, path);
    file.requireInside(__LINE__, sound, "sound");
    std::vector<KLVKey> const labels = headerPackLabels(file);
    if (std::none_of(labels.begin(), labels.end(), [](KLVKey const& label) { return SoundContainerMask.matches(label); }))
        file.refuse(__LINE__, "no sound essence container");
    auto const header = static_cast<std::uint64_t>(sound.start);
    std::optional<std::uint64_t> const element = soundElementEndingAt(file, header);
    if (!element)
        file.refuse(__LINE__, "no sound element begins at header = " + std::to_string(header));
    if (*element < static_cast<std::uint64_t>(sound.size))
        file.refuse(__LINE__, "sound element of " + std::to_string(*element) + " octets, the clip's take " +
                                  std::to_string(sound.size));
}

void checkRealTimeMetadataFile(SeparateFileIO& io, std::wstring const& root, std::wstring const& path, ByteExtent const& records)
{
    checkFirstEditUnit(io, root, path, records, "records", RecordUmidOffset, UmidLabel.size(), "no UMID in the record",
                       [](Octets const& label) {
                           return std::equal(UmidLabel.begin(), UmidLabel.end(), label.begin(), label.end());
                       });
}

void checkSDVideoFile(SeparateFileIO& io, std::wstring const& root, std::wstring const& path, ByteExtent const& editUnits)
{
    checkFirstEditUnit(io, root, path, editUnits, "edit units", 0, KeySize, "no picture element", [](Octets const& key) {
        return key.size() == KeySize &&
               std::any_of(SDPictureElementMasks.begin(), SDPictureElementMasks.end(),
                           [&](KLVKeyMask const& mask) { return mask.matches(KLVKey(key.data())); });
    });
}

} // namespace ZENTCORE::NS_ClipReader
