#pragma once

#include "cli/options.h"

// Runs the command the options name; returns the process's exit code. Results
// go to standard output, progress and errors to standard error.
int RunCommand(const CliOptions &options);
