#include "image/snapshot_buffer.h"

#include "platform/base/errors.h"

#include <cstring>
#include <new>

SnapshotBuffer snapshotBuffer;

void createSnapshotBuffer() {
    if (snapshotBuffer.bytes != nullptr) {
        // A second run in the same process starts from a zeroed buffer, as the first did.
        std::memset(snapshotBuffer.bytes, 0, SnapshotBuffer::sizeBytes);
        return;
    }
    // The buffer lives until the process ends; it is never freed.
    auto* bytes = new (std::nothrow) std::uint8_t[SnapshotBuffer::sizeBytes]();
    if (bytes == nullptr) {
        platform::raise(7, platform::Service::Memory);
    }
    snapshotBuffer.bytes = bytes;
}
