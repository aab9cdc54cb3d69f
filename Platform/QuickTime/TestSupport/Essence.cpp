/*
 * Cuts elementary streams into frames by position, without decoding pictures. startCodes finds the
 * 00 00 01 prefixes, and the MPEG splitters run once over that list, holding a frame open until a
 * later header or the stream's end closes it. Headers with no picture after them make no frame.
 */
#include "TestSupport/Essence.h"

#include <algorithm>

namespace {

struct StartCode {
    std::size_t at;
    unsigned char code;
};

std::vector<StartCode> startCodes(std::vector<unsigned char> const& stream)
{
    std::vector<StartCode> codes;
    for (std::size_t i = 0; i + 3 < stream.size(); ++i)
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1) {
            codes.push_back({i, stream[i + 3]});
            // Steps past the code byte too: a picture code is itself 0, and with 00 01 after it
            // would look like another prefix.
            i += 3;
        }
    return codes;
}

} // namespace

std::vector<EssenceFrame> fixedSizeFrames(std::uint64_t fileSize, std::uint64_t frameSize)
{
    std::vector<EssenceFrame> frames;
    // frameSize must be above zero or the loop never ends. A partial last frame is dropped: 10
    // bytes in frames of 4 give offsets 0 and 4.
    for (std::uint64_t at = 0; at + frameSize <= fileSize; at += frameSize)
        frames.push_back({at, frameSize, 'I', false, false, static_cast<std::int64_t>(frames.size())});
    return frames;
}

std::vector<EssenceFrame> mpeg2Frames(std::vector<unsigned char> const& stream)
{
    constexpr unsigned char picture = 0x00, sequence = 0xB3, gop = 0xB8, sequenceEnd = 0xB7;
    std::vector<EssenceFrame> frames;
    bool inPicture = false; // a picture header seen, its frame still open
    std::size_t frameStart = 0;
    EssenceFrame pending;
    std::int64_t displayBase = 0;
    std::int64_t picturesInGop = 0;
    // Resetting pending keeps the group flags of one picture from leaking into the next.
    auto close = [&](std::size_t end) {
        pending.size = end - pending.offset;
        frames.push_back(pending);
        pending = EssenceFrame{};
        inPicture = false;
    };
    bool headerSeen = false;
    for (StartCode const& code : startCodes(stream)) {
        bool const header = code.code == picture || code.code == sequence || code.code == gop;
        if (header && inPicture)
            close(code.at);
        // The first header since the last picture fixes the offset, so a sequence or group header
        // ahead of the picture is counted in its frame.
        if (header && !headerSeen) {
            frameStart = code.at;
            pending.offset = frameStart;
            headerSeen = true;
        }
        if (code.code == gop && code.at + 7 < stream.size()) {
            pending.gopStart = true;
            pending.closedGop = (stream[code.at + 7] & 0x40) != 0;
            // Temporal references restart in each group, so the pictures of earlier groups are
            // added: after a group of 12, reference 2 becomes display index 14.
            displayBase += picturesInGop;
            picturesInGop = 0;
        } else if (code.code == picture && code.at + 5 < stream.size()) {
            // Ten bits of temporal reference, then three of coding type: bytes 00 8F give
            // reference 2 and type 1, an 'I' picture.
            int const temporalReference = (stream[code.at + 4] << 2) | (stream[code.at + 5] >> 6);
            int const codingType = (stream[code.at + 5] >> 3) & 7;
            pending.type = codingType == 1 ? 'I' : codingType == 2 ? 'P' : 'B';
            pending.displayIndex = displayBase + temporalReference;
            ++picturesInGop;
            inPicture = true;
            headerSeen = false;
        } else if (code.code == sequenceEnd && inPicture) {
            close(code.at + 4);
        }
    }
    if (inPicture)
        close(stream.size());
    return frames;
}

std::vector<EssenceFrame> mpeg4Frames(std::vector<unsigned char> const& stream)
{
    constexpr unsigned char vop = 0xB6, gov = 0xB3;
    std::vector<EssenceFrame> frames;
    std::vector<StartCode> const codes = startCodes(stream);
    std::size_t start = 0;
    bool inPicture = false;
    for (StartCode const& code : codes) {
        // A group header closes the open picture and clears inPicture, so the picture code after
        // it does not cut again and the header stays with its own picture.
        if ((code.code == vop || code.code == gov) && inPicture) {
            frames.push_back({start, code.at - start});
            start = code.at;
            inPicture = false;
        }
        if (code.code == vop)
            inPicture = true;
    }
    if (inPicture)
        frames.push_back({start, stream.size() - start});
    return frames;
}

// Without a picture code the result is empty, not the whole stream.
std::vector<unsigned char> mpeg4DecoderConfiguration(std::vector<unsigned char> const& stream)
{
    for (StartCode const& code : startCodes(stream))
        if (code.code == 0xB6)
            return std::vector<unsigned char>(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(code.at));
    return {};
}
