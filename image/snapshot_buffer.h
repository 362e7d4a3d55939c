#pragma once
// The 64 KiB snapshot buffer: one memory block of its own, holding at most one screen block
// from its first byte.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

struct SnapshotBuffer {
    static constexpr std::size_t sizeBytes = 65536; // 16,384 elements of 4 bytes
    std::unique_ptr<std::uint8_t[]> bytes;          // null until created
    std::span<std::uint8_t> span() const { return {bytes.get(), bytes ? sizeBytes : 0}; }
};

extern SnapshotBuffer snapshotBuffer;

// Allocates the buffer (zero-filled), in place of any buffer before it; error 7 "Memoria
// esaurita" when it cannot be had.
void createSnapshotBuffer();

// The paragraph address written into a companion file's segment field: a fixed plausible
// address, so that runs are repeatable.
constexpr std::uint16_t snapshotBufferSegment = 0x1C4A;
