// <regex> for the tests, without GCC's -Wmaybe-uninitialized inside it: at
// -O1 under the sanitizers GCC 12 warns that the std::function in a state
// of its automaton may be read uninitialised, which it never is (the state
// is copied whole). The warning stays on for every other header and our code.
#pragma once

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
