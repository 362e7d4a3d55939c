#include "video/libav_library.h"

#include "util/host_failure.h"
#include "util/system_libraries.h"

#include <string>

namespace video {

namespace {

#define PELUNDO3_TEXT(x) #x
#define PELUNDO3_SONAME(library, major) ("lib" library ".so." PELUNDO3_TEXT(major))

struct Loaded {
    LibavCalls calls;
    std::string failure; // empty when every function was found
};

Loaded load() {
    // In the order of their dependencies; each is kept loaded for the rest of the run.
    static hostio::SystemLibraries libraries{
        PELUNDO3_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
        PELUNDO3_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
        PELUNDO3_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR)};
    Loaded loaded;
    if (libraries.failure().empty()) {
#define PELUNDO3_LIBAV_FIND(name) PELUNDO3_FIND_FUNCTION(libraries, loaded.calls, name);
        PELUNDO3_LIBAV_CALLS(PELUNDO3_LIBAV_FIND)
#undef PELUNDO3_LIBAV_FIND
    }
    loaded.failure = libraries.failure();
    return loaded;
}

} // namespace

const LibavCalls& libav() {
    static const Loaded loaded = load();
    if (!loaded.failure.empty())
        throw hostio::HostFailure{"cannot write a video: " + loaded.failure};
    return loaded.calls;
}

} // namespace video
