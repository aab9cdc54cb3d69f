/*
 * Builds command lines for ffprobe, ffmpeg and mediainfo, runs them through runCommand and parses
 * the printed lines into numbers, strings and records. The framemd5 functions share one parser,
 * framemd5Lines, and the two hash lists are reductions of its packets. The ffprobe count and tag
 * throw when the output lacks an answer, the framemd5 parser records test failures and goes on,
 * and the flat and mediainfo parsers skip lines they cannot use. Paths go between single quotes,
 * so a path must not contain one.
 */
#include "TestSupport/Probes.h"

#include "TestSupport/Command.h"

#include <gtest/gtest.h>

#include <boost/uuid/detail/md5.hpp>

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <stdexcept>

unsigned long long ffprobeVideoPacketCount(std::string const& path)
{
    CommandOutput const probe = runCommand("ffprobe -v error -count_packets -select_streams v:0 -show_entries "
                                           "stream=nb_read_packets -of csv=p=0 '" +
                                           path + "'");
    // Output such as "N/A" is caught here, so the exception names the file instead of being
    // std::stoull's own.
    if (probe.lines.empty() || probe.lines.front().empty() ||
        !std::isdigit(static_cast<unsigned char>(probe.lines.front().front())))
        throw std::runtime_error("ffprobe gave no packet count for " + path);
    return std::stoull(probe.lines.front());
}

std::string ffprobeTag(std::string const& path, std::string const& section, std::string const& tag)
{
    // With nw=1 and nk=1 ffprobe leaves out section wrappers and keys, so the first line is the
    // bare value.
    CommandOutput const probe = runCommand("ffprobe -v error -show_entries " + section + "_tags=" + tag +
                                           " -of default=nw=1:nk=1 '" + path + "'");
    if (probe.lines.empty())
        throw std::runtime_error("ffprobe gave no " + section + " tag " + tag + " for " + path);
    return probe.lines.front();
}

namespace {

// The packets of framemd5 output; a failed run or a line that is not
// understood (a complaint of the decoder, say) is a test failure.
std::vector<PacketHash> framemd5Lines(CommandOutput const& framemd5)
{
    // EXPECT_EQ does not end the function: the packets that can be parsed are still returned after
    // a failed run.
    EXPECT_EQ(framemd5.status, 0) << framemd5.text;
    std::vector<PacketHash> packets;
    for (std::string const& line : framemd5.lines) {
        if (line.empty() || line[0] == '#')
            continue;
        // stream, dts, pts, duration, size, hash; packet side data, if any,
        // follows in further columns.
        std::vector<std::string> columns;
        // A blank field makes find_first_not_of return npos; min turns that into the field's size,
        // giving an empty column where substr(npos) would throw.
        for (std::string const& field : splitText(line, ','))
            columns.push_back(field.substr(std::min(field.size(), field.find_first_not_of(' '))));
        if (columns.size() < 6) {
            ADD_FAILURE() << "unexpected framemd5 line: " << line;
            continue;
        }
        // A decoder's complaint can land in the middle of a line, where a number should be.
        try {
            // Column 3, the duration, is not kept. Both exceptions of stoi and stoll,
            // invalid_argument and out_of_range, derive from logic_error.
            packets.push_back({std::stoi(columns[0]), std::stoll(columns[1]), std::stoll(columns[2]),
                               std::stoll(columns[4]), columns[5]});
        } catch (std::logic_error const&) {
            ADD_FAILURE() << "unexpected framemd5 line: " << line;
        }
    }
    return packets;
}

} // namespace

std::vector<PacketHash> framemd5Packets(std::string const& path, std::string const& inputOptions,
                                        std::string const& map)
{
    return framemd5Lines(runCommand("ffmpeg -v error " + inputOptions + " -i '" + path + "' -map " + map +
                                        " -c copy -f framemd5 -",
                                    true));
}

std::vector<PacketHash> decodedPictures(std::string const& path, std::string const& options,
                                        std::string const& inputOptions)
{
    // Without "-c copy" ffmpeg decodes, so each hash covers a picture rather than a coded packet.
    return framemd5Lines(runCommand(
        "ffmpeg -v error " + inputOptions + " -i '" + path + "' -map 0:v " + options + " -f framemd5 -", true));
}

std::vector<std::string> decodedPictureHashes(std::string const& path, std::string const& options,
                                              std::string const& inputOptions)
{
    std::vector<std::string> hashes;
    for (PacketHash const& picture : decodedPictures(path, options, inputOptions))
        hashes.push_back(picture.hash);
    return hashes;
}

std::vector<std::string> videoPacketHashes(std::string const& path)
{
    std::vector<std::string> hashes;
    for (PacketHash const& packet : framemd5Packets(path, "", "0:v"))
        hashes.push_back(std::to_string(packet.size) + " " + packet.hash);
    return hashes;
}

std::map<std::string, std::string> ffprobeValues(std::string const& path, std::string const& options)
{
    std::map<std::string, std::string> values;
    for (std::string const& line : runCommand("ffprobe -v error " + options + " -of flat '" + path + "'").lines) {
        // Splitting at the first equals sign keeps later ones in the value: a="x=y" gives a ->
        // x=y.
        std::size_t const equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        std::string value = line.substr(equals + 1);
        // The size check keeps a lone quote from counting as both ends. Escapes inside the quotes
        // stay as printed.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        values[line.substr(0, equals)] = value;
    }
    return values;
}

std::vector<MediainfoLine> mediainfoDetails(std::string const& path)
{
    std::vector<MediainfoLine> lines;
    for (std::string text : runCommand("mediainfo --Details=1 '" + path + "'").lines) {
        // Trailing white space has to go first, or the " bytes)" test below would miss its ending.
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
            text.pop_back();
        std::size_t const space = text.find(' ');
        std::size_t const start = text.find_first_not_of(' ', space);
        // The line must begin with upper-case hexadecimal digits running right up to the first
        // space. For "000018  KAGSize:", space is 6 and start is 8, so the depth is 8 - 6 - 1 = 1:
        // one space separates, each further one is a level.
        if (space == 0 || space == std::string::npos || start == std::string::npos ||
            text.find_first_not_of("0123456789ABCDEF") != space)
            continue;
        MediainfoLine line;
        line.offset = std::stoll(text.substr(0, space), nullptr, 16);
        line.depth = start - space - 1;
        line.text = text.substr(start);
        // The last " (" is taken, so earlier parentheses stay in the name. "Partition Pack (124
        // bytes)" gives "Partition Pack" and 124, as stoll stops at the space; "512 (0x00000200)"
        // lacks the ending and keeps size -1.
        std::size_t const open = line.text.rfind(" (");
        if (open != std::string::npos && line.text.ends_with(" bytes)") &&
            std::isdigit(static_cast<unsigned char>(line.text[open + 2]))) {
            line.name = line.text.substr(0, open);
            line.size = std::stoll(line.text.substr(open + 2));
        }
        lines.push_back(line);
    }
    return lines;
}

std::string md5Text(unsigned char const* bytes, std::size_t size)
{
    boost::uuids::detail::md5 hash;
    hash.process_bytes(bytes, size);
    boost::uuids::detail::md5::digest_type digest;
    hash.get_digest(digest);
    // Four words of eight digits and a terminator. Each snprintf ends with a null that the next
    // overwrites; the last one lands in text[32].
    char text[33];
    for (int i = 0; i < 4; ++i)
        std::snprintf(text + 8 * i, 9, "%08x", digest[i]);
    return text;
}
