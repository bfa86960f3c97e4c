#include "platform/console_environment.h"

#include <cstdlib>
#include <cstring>

bool EnvironmentAllowsEscapes() {
  const char* term = std::getenv("TERM");
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}

bool EnvironmentAllowsColours() {
  const char* noColour = std::getenv("NO_COLOR");
  return EnvironmentAllowsEscapes() && (noColour == nullptr || noColour[0] == '\0');
}
