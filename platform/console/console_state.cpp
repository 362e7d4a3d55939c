/*
 * Builds the shared state on first use, whatever the static initialization order.
 */
#include "platform/console/console_state.h"

namespace platform {

ConsoleState& consoleState() {
    static ConsoleState theConsoleState;
    return theConsoleState;
}

} // namespace platform
