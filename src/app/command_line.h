#pragma once

#include <optional>

namespace velnora {

// The program's own command line: `--version` and `--help` print and end
// the program before any window or backend exists (so they work without a
// display); anything else is left to the toolkit. Returns the exit code when
// the program is to end here.
std::optional<int> handleInformationOptions(int argc, char *argv[]);

}  // namespace velnora
