// Rectangles of the full-screen companions in screen points, origin at the
// screen's bottom left and y growing upwards, as the placement rules and the
// stored HUD position measure them. The widgets convert once, at the edge.
#pragma once

struct LumoScreenPoint {
    double x = 0;
    double y = 0;
    bool operator==(LumoScreenPoint const&) const = default;
};

struct LumoScreenFrame {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(LumoScreenFrame const&) const = default;
    // Overlap of some area: frames that only touch do not intersect.
    bool intersects(LumoScreenFrame const& other) const
    {
        return x < other.x + other.width && other.x < x + width && y < other.y + other.height
            && other.y < y + height && width > 0 && height > 0 && other.width > 0 && other.height > 0;
    }
};
