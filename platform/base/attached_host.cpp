/*
 * Keeps a pointer to the current host without owning it, so an attached host must stay alive until
 * it is detached or replaced.
 */
#include "platform/base/attached_host.h"

#include "platform/base/null_host.h"

namespace platform {

namespace {

NullHost standIn;
Host* attached = nullptr;

} // namespace

void attachHost(Host& host) {
    attached = &host;
}

void detachHost() {
    attached = nullptr;
}

Host& host() {
    return attached ? *attached : standIn;
}

void announceTile(const TileInfo& tile) {
    host().tileBegins(tile);
}

} // namespace platform
