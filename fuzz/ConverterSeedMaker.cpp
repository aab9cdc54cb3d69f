// Makes the seeds of the converters' fuzz targets at build time: disc proxy
// picture elements (full, short and fill packets at each rate) and one edit
// unit of each format in the layout of the essence target.
//
//   fuzz_converter_seed_maker OUTPUT-FOLDER
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class Bits {
public:
    void put(std::uint32_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            if (count_ % 8 == 0)
                bytes.push_back(0);
            if ((value >> i & 1) != 0)
                bytes.back() = static_cast<std::uint8_t>(bytes.back() | 0x80 >> (count_ % 8));
            ++count_;
        }
    }
    void stuff()
    {
        put(0, 1);
        while (count_ % 8 != 0)
            put(1, 1);
    }
    Bytes bytes;

private:
    int count_ = 0;
};

// A coded VOP: start code, type, no seconds, marker, increment, marker,
// coded, a few payload octets, stuffing.
Bytes vop(int type, unsigned increment, int bits)
{
    Bits out;
    out.put(0x000001B6, 32);
    out.put(static_cast<std::uint32_t>(type), 2);
    out.put(0b01, 2);
    out.put(increment, bits);
    out.put(0b11, 2);
    for (int i = 0; i < 12; ++i)
        out.put(0x55, 8);
    out.stuff();
    return out.bytes;
}

// A packet of `frames` VOPs behind its group header, filled to `size`.
Bytes packet(int frames, int bits, std::size_t size)
{
    Bytes bytes{0x00, 0x00, 0x01, 0xB3, 0x00, 0x10, 0x07};
    for (int i = 0; i < frames; ++i) {
        Bytes const one = vop(i == 0 ? 0 : 1, static_cast<unsigned>(i), bits);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    if (bytes.size() < size)
        bytes.resize(size, 0x7F);
    return bytes;
}

void write(fs::path const& file, Bytes const& bytes)
{
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// An edit unit in the essence target's layout.
Bytes unit(std::uint8_t format, std::uint8_t channels, std::uint8_t bits, std::vector<Bytes> const& elements)
{
    Bytes bytes{format, channels, bits};
    for (Bytes const& element : elements) {
        bytes.push_back(static_cast<std::uint8_t>(element.size() >> 8));
        bytes.push_back(static_cast<std::uint8_t>(element.size()));
        bytes.insert(bytes.end(), element.begin(), element.end());
    }
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    fs::path const out = argv[1];
    fs::path const proxy = out / "gdproxy_parser";
    fs::path const essence = out / "converter_essence";
    fs::create_directories(proxy);
    fs::create_directories(essence);

    // Small packets keep the seeds small; the parser is told the real size
    // by the format octet, so these are also packets cut short.
    struct Format {
        std::uint8_t code;
        int group;
        int bits;
    } const formats[] = {{0, 12, 15}, {1, 10, 5}, {2, 10, 15}};
    for (Format const& f : formats) {
        Bytes element{f.code};
        for (Bytes const& one : {packet(f.group, f.bits, 0), packet(f.group - 3, f.bits, 0)})
            element.insert(element.end(), one.begin(), one.end());
        write(proxy / ("packets-" + std::to_string(f.code)), element);
    }

    Bytes const sequence{0x00, 0x00, 0x01, 0xB3, 0x2D, 0x02, 0x60, 0x24, 0xFF, 0xFF, 0xE0, 0x18,
                         0x00, 0x00, 0x01, 0xB8, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,
                         0x00, 0x0F, 0xFF, 0xF8, 0x55, 0x55, 0x55};
    Bytes aes3{0x00, 0x00, 0x00, 0x0F};
    for (int sample = 0; sample < 4; ++sample)
        for (int channel = 0; channel < 8; ++channel)
            for (int octet = 0; octet < 4; ++octet)
                aes3.push_back(static_cast<std::uint8_t>(0x10 * channel + sample + octet));
    Bytes const pcm(96, 0x21);
    write(essence / "d10", unit(0, 0x84, 24, {sequence, aes3}));
    write(essence / "dv", unit(1, 4, 16, {Bytes(200, 0x3C), pcm, pcm, pcm, pcm}));
    write(essence / "mpeg-hd", unit(2, 2, 24, {sequence, pcm, pcm}));
    write(essence / "proxy", unit(3, 8, 8, {packet(10, 5, 0), Bytes(64, 0xD5), Bytes(64, 0x55), Bytes(64, 0xD5),
                                            Bytes(64, 0x55)}));
    return 0;
}
