/*
 * Holds the one shared snapshot buffer; the nothrow allocation turns exhaustion into a null test
 * and a numbered error.
 */
#include "image/snapshot_buffer.h"

#include "platform/base/errors.h"

#include <new>

SnapshotBuffer snapshotBuffer;

void createSnapshotBuffer() {
    snapshotBuffer.bytes.reset(new (std::nothrow) std::uint8_t[SnapshotBuffer::sizeBytes]());
    if (snapshotBuffer.bytes == nullptr)
        platform::raise(7, platform::Service::Memory);
}
