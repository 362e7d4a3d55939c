// isatty for the node builds: the runtime answers "a terminal" for its three standard streams
// whatever they really are, so a redirected standard error would get the render progress. Here
// node says what the process's own descriptors are (tty.isatty); other descriptors are files.
#include <cerrno>

#include <emscripten.h>

// clang-format off
EM_JS(int, pelundo3_node_isatty, (int fd), {
    if (fd < 0 || fd > 2)
        return 0;
    return require("tty").isatty(fd) ? 1 : 0;
});
// clang-format on

extern "C" int isatty(int fd) {
    if (pelundo3_node_isatty(fd))
        return 1;
    errno = ENOTTY;
    return 0;
}
