// The position source of a reporter: where in its input the event or finding
// at hand stands. Readers hand one to their handlers and to their error
// handler; a sink asks it only when it wants the position.
#pragma once

#include <ios>

class Locator {
public:
    virtual ~Locator() = default;
    virtual std::streampos const& getPosition() = 0;
};
