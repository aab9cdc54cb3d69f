// <regex>, with GCC 12's false -Wmaybe-uninitialized in its automaton (a
// std::function moved out of a state it has just set) silenced. Include this
// in place of <regex>.
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
