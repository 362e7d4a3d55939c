#pragma once
// Folder platform/machine/: may use every other platform/ folder.
// The emulated PC as a whole: its configuration and its reset to power-on state.

#include "platform/display/display.h"

#include <filesystem>

namespace platform {

struct MachineConfig {
    Adapter adapter = Adapter::Vga;
    std::filesystem::path directory; // empty: the process's working directory
};

// Puts every part of the machine in its start state: the start text mode 80x25, an empty
// keyboard buffer, a silent speaker, no armed trap, report line 0, the cursor top-left, and the
// current directory set from the configuration.
void resetMachine(const MachineConfig& config);

} // namespace platform
