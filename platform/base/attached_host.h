#pragma once
// The host the machine talks to. Set by the front end before the program starts; until then
// (and in the companion tools) a NullHost stands in (platform/base/null_host.h).

#include "platform/base/host.h"

namespace platform {

void attachHost(Host& host);
void detachHost();
Host& host();

// The program's tile scanner tells the attached host that a tile of the scan begins.
void announceTile(const TileInfo& tile);

} // namespace platform
