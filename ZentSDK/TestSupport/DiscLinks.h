// A file or folder of a disc folder replaced, for a while, by a symbolic link
// to a copy of itself: the copy inside the disc folder (beside MIDUN and
// General, where the volume shows nothing) or in a folder outside it, the
// link relative or absolute, direct or through a second link; or a link to
// /dev/zero. Since the copy holds the original's bytes, a volume that
// follows a link gives what it gave before, and one that refuses it gives
// something else: the tests compare the two.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

enum class DiscLink {
    RelativeInside,
    AbsoluteInside,
    ChainInside,  // a link to a link, both inside
    RelativeOutside,
    AbsoluteOutside,
    ChainOutside, // a link inside to a link inside that leads out
    DevZero,
};

// Every kind, in the order above.
std::vector<DiscLink> const& discLinks();
char const* nameOf(DiscLink link);
// Whether the link's target lies inside the disc folder.
bool leadsInside(DiscLink link);

class DiscLinks {
public:
    // `disc`: the disc folder; `outside`: a folder beside it for the copies
    // that lie outside (made when missing).
    DiscLinks(std::string const& disc, std::string const& outside);

    // Until it goes, `relative` (a path below the disc folder: "MIDUN/
    // INDEX.XML", "MIDUN/CLPR/C0001") is a link of the kind; then the
    // original is back in its place.
    class Replaced {
    public:
        ~Replaced();
        Replaced(Replaced const&) = delete;
        Replaced& operator=(Replaced const&) = delete;

    private:
        friend class DiscLinks;
        Replaced(std::string place, std::string original, std::vector<std::string> made);
        std::string place_, original_;
        std::vector<std::string> made_;
    };
    [[nodiscard]] Replaced replace(std::string const& relative, DiscLink link);

private:
    std::string disc_, outside_, store_;
    std::size_t count_ = 0;
};
