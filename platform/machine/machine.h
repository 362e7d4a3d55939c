#pragma once
// Folder platform/machine/: what it may include is in the table of docs/layout.md.
// The emulated PC as a whole: one object owns its parts, and one call resets them all.

#include "platform/base/errors.h"
#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/display/display.h"
#include "platform/files/files.h"
#include "platform/speaker/speaker.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A file a front end supplies in place of one of the current directory: opening dosName for
// reading reads what bytes(mode) gives for the display mode in force then (platform/files).
struct SuppliedModeFile {
    std::string dosName; // upper case
    std::function<std::vector<std::uint8_t>(int modeNumber)> bytes;
};

struct MachineConfig {
    Adapter adapter = Adapter::Vga;
    std::filesystem::path directory; // empty: the process's working directory
    std::optional<SuppliedModeFile> suppliedFile;
};

// Every part of the emulated PC. Each part is one instance, defined beside its accessor in the
// part's own source (display(), keyboard(), speaker(), consoleState(), errorState(),
// fileState()); the machine holds them all and resets them together. The clock is the attached
// host's.
class Machine {
  public:
    // Puts every part in its start state: the start text mode 80x25 on the configured adapter,
    // an empty keyboard buffer, a silent speaker with an empty queue, no armed trap, report
    // line 0 and step 0, the cursor top-left, and the current directory from the configuration.
    void reset(const MachineConfig& config);

    Display& display = platform::display();
    Keyboard& keyboard = platform::keyboard();
    Speaker& speaker = platform::speaker();
    ConsoleState& console = platform::consoleState();
    ErrorState& errors = platform::errorState();
    FileState& files = platform::fileState();
};

// The one machine.
Machine& machine();

// machine().reset(config).
void resetMachine(const MachineConfig& config);

} // namespace platform
