// What the environment lets a console have, the same on every host: escape
// sequences unless TERM is "dumb", and colours among them unless NO_COLOR is
// set to something.
#pragma once

bool EnvironmentAllowsEscapes();
bool EnvironmentAllowsColours();
