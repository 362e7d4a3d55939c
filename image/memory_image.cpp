#include "image/memory_image.h"

#include "platform/base/errors.h"
#include "platform/base/numbers.h"
#include "platform/display/display.h"
#include "platform/files/files.h"

#include <array>
#include <stdexcept>
#include <vector>

namespace {

using platform::Service;

constexpr int overflowError = 6;
constexpr int shortFileError = 54;

std::uint16_t wordAt(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

void putWord(std::uint8_t* bytes, std::uint16_t value) {
    bytes[0] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

// Reads the header in one request; a file shorter than the header is closed, then refused.
MemoryImageFile readHeader(platform::DosFile& file) {
    std::array<std::uint8_t, MemoryImageFile::headerBytes> bytes{};
    if (file.read(bytes) < bytes.size()) {
        file.close();
        platform::raise(shortFileError, Service::FileRead);
    }
    // The signature is kept as found: any first byte is accepted.
    MemoryImageFile header;
    header.signature = bytes[0];
    header.segment = wordAt(&bytes[1]);
    header.offset = wordAt(&bytes[3]);
    header.length = wordAt(&bytes[5]);
    return header;
}

// Closes the file, then refuses it when its data ended early.
void finishLoad(platform::DosFile& file, std::size_t arrived, std::size_t expected) {
    file.close();
    if (arrived < expected) {
        platform::raise(shortFileError, Service::FileRead);
    }
}

// The 16-bit length a count stands for: 0..65535 as is, -32768..-1 as 65536 plus it.
std::uint16_t lengthFromCount(float count) {
    const platform::Extended rounded = platform::roundHalfEven(count);
    if (rounded >= 0 && rounded <= 65535) {
        return static_cast<std::uint16_t>(rounded);
    }
    if (rounded >= -32768 && rounded < 0) {
        return static_cast<std::uint16_t>(65536 + static_cast<long>(rounded));
    }
    platform::raise(overflowError, Service::Numbers);
}

} // namespace

void loadMemoryImage(std::string_view name) {
    auto file = platform::DosFile::openForRead(name);
    const MemoryImageFile header = readHeader(file);
    std::vector<std::uint8_t> data(header.length);
    const std::size_t arrived = file.read(data);
    // The bytes that arrived are stored even when the file ends early.
    if (arrived > 0) {
        platform::writeDisplayMemory(header.segment, header.offset,
                                     std::span<const std::uint8_t>(data.data(), arrived));
    }
    finishLoad(file, arrived, header.length);
}

void loadMemoryImage(std::string_view name, SnapshotBuffer& buffer) {
    if (buffer.bytes == nullptr) {
        throw std::logic_error("loadMemoryImage: the snapshot buffer has not been created");
    }
    auto file = platform::DosFile::openForRead(name);
    const MemoryImageFile header = readHeader(file);
    // Any length fits: the buffer holds 65,536 bytes and a length at most 65,535.
    const std::size_t arrived = file.read(buffer.span().first(header.length));
    finishLoad(file, arrived, header.length);
}

void saveMemoryImage(std::string_view name, const SnapshotBuffer& buffer, float count) {
    if (buffer.bytes == nullptr) {
        throw std::logic_error("saveMemoryImage: the snapshot buffer has not been created");
    }
    // The count is checked before the file is touched.
    const std::uint16_t length = lengthFromCount(count);

    auto file = platform::DosFile::openForWrite(name);
    std::array<std::uint8_t, MemoryImageFile::headerBytes> header{};
    header[0] = MemoryImageFile::signatureByte;
    putWord(&header[1], snapshotBufferSegment);
    putWord(&header[3], 0);
    putWord(&header[5], length);
    file.write(header);
    file.write(std::span<const std::uint8_t>(buffer.bytes.get(), length));
    file.close();
}
