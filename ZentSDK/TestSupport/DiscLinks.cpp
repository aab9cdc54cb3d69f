/*
 * Swaps an entry of a disc folder for a symbolic link and puts it back at the end of a scope.
 * DiscLinks resolves both folders once and keeps a store folder inside the disc. A replace call
 * moves the original into that store, copies it to where the link should lead, and sets the link
 * in the vacated place. The Replaced it returns holds the paths, and its destructor undoes the
 * steps. A running count tags each call's files so that several replacements can stand at once.
 */
#include "ZentSDK/TestSupport/DiscLinks.h"

#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

std::vector<DiscLink> const& discLinks()
{
    static std::vector<DiscLink> const all{DiscLink::RelativeInside,  DiscLink::AbsoluteInside,
                                           DiscLink::ChainInside,     DiscLink::RelativeOutside,
                                           DiscLink::AbsoluteOutside, DiscLink::ChainOutside,
                                           DiscLink::DevZero};
    return all;
}

char const* nameOf(DiscLink link)
{
    switch (link) {
    case DiscLink::RelativeInside:
        return "relative, inside";
    case DiscLink::AbsoluteInside:
        return "absolute, inside";
    case DiscLink::ChainInside:
        return "a chain of two, inside";
    case DiscLink::RelativeOutside:
        return "relative, outside";
    case DiscLink::AbsoluteOutside:
        return "absolute, outside";
    case DiscLink::ChainOutside:
        return "a chain of two, the second outside";
    case DiscLink::DevZero:
        return "/dev/zero";
    }
    return "?";
}

bool leadsInside(DiscLink link)
{
    return link == DiscLink::RelativeInside || link == DiscLink::AbsoluteInside || link == DiscLink::ChainInside;
}

DiscLinks::DiscLinks(std::string const& disc, std::string const& outside)
    : disc_(fs::canonical(disc).string()), store_(disc_ + "/store")
{
    fs::create_directories(outside);
    // canonical fails on a path that does not exist, so the folder is made just before.
    outside_ = fs::canonical(outside).string();
    fs::create_directories(store_);
}

DiscLinks::Replaced DiscLinks::replace(std::string const& relative, DiscLink link)
{
    std::string const place = disc_ + "/" + relative;
    std::string const tag = std::to_string(++count_);
    std::string const original = store_ + "/original-" + tag;
    std::string const inside = store_ + "/copy-" + tag;
    std::string const outside = outside_ + "/copy-" + tag;
    std::string const chain = store_ + "/chain-" + tag;
    // symlink_status looks at the entry itself, so a link whose target is gone still counts as
    // something to replace.
    if (!fs::exists(fs::symlink_status(place)))
        throw std::runtime_error("nothing to replace at " + place);
    fs::rename(place, original);
    std::vector<std::string> made;
    fs::path const folder = fs::path(place).parent_path();
    // A relative link is resolved from the folder that holds it, not from the working directory.
    // For MIDUN/INDEX.XML the first call's inside copy becomes ../store/copy-1.
    auto const relativeTo = [&](std::string const& target) { return fs::relative(target, folder).string(); };
    std::string target;
    switch (link) {
    case DiscLink::RelativeInside:
    case DiscLink::AbsoluteInside:
    case DiscLink::ChainInside:
        fs::copy(original, inside, fs::copy_options::recursive);
        made.push_back(inside);
        target = link == DiscLink::AbsoluteInside ? inside : relativeTo(inside);
        break;
    case DiscLink::RelativeOutside:
    case DiscLink::AbsoluteOutside:
    case DiscLink::ChainOutside:
        fs::copy(original, outside, fs::copy_options::recursive);
        made.push_back(outside);
        target = link == DiscLink::AbsoluteOutside ? outside : relativeTo(outside);
        break;
    case DiscLink::DevZero:
        target = "/dev/zero";
        break;
    }
    if (link == DiscLink::ChainInside || link == DiscLink::ChainOutside) {
        // The first link stays inside, beside the copies; the second leads
        // on from there.
        fs::create_symlink(link == DiscLink::ChainInside ? fs::relative(inside, store_).string() : outside, chain);
        made.push_back(chain);
        target = relativeTo(chain);
    }
    fs::create_symlink(target, place);
    // Replaced can be neither copied nor moved; it is built directly in the caller's variable, so
    // the restoring destructor runs once.
    return Replaced(place, original, std::move(made));
}

DiscLinks::Replaced::Replaced(std::string place, std::string original, std::vector<std::string> made)
    : place_(std::move(place)), original_(std::move(original)), made_(std::move(made))
{
}

DiscLinks::Replaced::~Replaced()
{
    // A destructor must not throw, so failures go into an error code that nobody reads.
    std::error_code ignored;
    // This removes the link, not what it points to, and frees the name for the rename below.
    fs::remove(place_, ignored);
    for (std::string const& path : made_)
        fs::remove_all(path, ignored);
    fs::rename(original_, place_, ignored);
}
