#include "video/libav_library.h"

#include "util/host_failure.h"

#include <dlfcn.h>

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
    Loaded loaded;
    // In the order of their dependencies; each is kept loaded for the rest of the run.
    const char* names[] = {PELUNDO3_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
                           PELUNDO3_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
                           PELUNDO3_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR)};
    void* handles[3] = {};
    for (int i = 0; i < 3; ++i) {
        handles[i] = ::dlopen(names[i], RTLD_NOW | RTLD_LOCAL);
        if (!handles[i]) {
            const char* reason = ::dlerror();
            loaded.failure =
                "cannot load " + std::string(names[i]) + ": " + (reason ? reason : "not found");
            return loaded;
        }
    }
    auto find = [&](const char* name) -> void* {
        for (void* handle : handles)
            if (void* symbol = ::dlsym(handle, name))
                return symbol;
        if (loaded.failure.empty())
            loaded.failure = "cannot find " + std::string(name) + " in the video libraries";
        return nullptr;
    };
#define PELUNDO3_LIBAV_FIND(name)                                                                  \
    loaded.calls.name = reinterpret_cast<decltype(&::name)>(find(#name));
    PELUNDO3_LIBAV_CALLS(PELUNDO3_LIBAV_FIND)
#undef PELUNDO3_LIBAV_FIND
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
