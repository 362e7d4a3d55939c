/*
 * Wraps dlopen and dlsym, keeping the handles in load order for find and one failure text shared
 * by both steps.
 */
#include "util/system_libraries.h"

#include <dlfcn.h>

namespace hostio {

SystemLibraries::SystemLibraries(std::initializer_list<const char*> sonames) {
    for (const char* soname : sonames) {
        void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* reason = ::dlerror();
            failure_ =
                "cannot load " + std::string(soname) + ": " + (reason ? reason : "not found");
            return;
        }
        handles_.push_back(handle);
    }
}

void* SystemLibraries::find(const char* name) {
    for (void* handle : handles_)
        if (void* symbol = ::dlsym(handle, name))
            return symbol;
    // The first message stays: after a failed load, a later failed lookup does not hide the cause.
    if (failure_.empty())
        failure_ = "cannot find " + std::string(name) + " in " +
                   (handles_.empty() ? std::string("no library") : std::string("its libraries"));
    return nullptr;
}

} // namespace hostio
