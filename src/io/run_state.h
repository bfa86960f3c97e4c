// What a run keeps from its start to its end, made by the driver and handed
// to everything that speaks or ends the run: the console, the report lines
// and their directory, the first failure the run went on after, and the
// directory it holds, whose pending flush an early end makes.
#pragma once

#include "io/console.h"
#include "io/report.h"
#include "platform/current_directory.h"
#include "platform/dos_errors.h"

struct RunState {
  Console console;
  Reports reports;
  DosError failure;
  HostDirectory* directory = nullptr;
};
