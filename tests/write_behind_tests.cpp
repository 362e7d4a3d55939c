// The writer thread of long recordings: the file gets exactly the bytes given, in order, however
// the caller splits them, across many pieces and writebacks, with the caller's own patches
// between drains; and an output that cannot be written is abandoned by it as by a direct write.

#include "util/output_file.h"
#include "util/write_behind.h"

#include "support/process.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace testing_support;

TEST(WriteBehind, TheFileIsTheBytesGivenWithThePatchesMadeBetweenDrains) {
    ScratchDirectory dir;
    const fs::path path = dir / "long.raw";
    writeFileBytes(path, std::vector<unsigned char>(3 << 20, 0xEE)); // an old file, replaced
    std::vector<unsigned char> expected;
    {
        hostio::OutputFile out("the test file", path);
        hostio::WriteBehind behind(out);
        // Sizes from one byte to more than a piece, so that writes straddle every boundary.
        const std::size_t sizes[] = {1,
                                     44,
                                     28672,
                                     4093,
                                     hostio::WriteBehind::pieceBytes + 17,
                                     65536,
                                     3 * hostio::WriteBehind::pieceBytes - 5};
        std::uint32_t seed = 1;
        for (int round = 0; round < 80; ++round) {
            std::vector<unsigned char> chunk(sizes[round % std::size(sizes)]);
            for (unsigned char& byte : chunk)
                byte = static_cast<unsigned char>((seed = seed * 1664525u + 1013904223u) >> 24);
            ASSERT_TRUE(behind.write(chunk.data(), chunk.size()));
            expected.insert(expected.end(), chunk.begin(), chunk.end());
            if (round == 5) {
                // A header rewritten in place, as a sound file's writer does, then appending on.
                ASSERT_TRUE(behind.drain());
                const unsigned char header[4] = {'R', 'I', 'F', 'F'};
                ASSERT_EQ(::pwrite(out.fd(), header, 4, 0), 4);
                std::copy(header, header + 4, expected.begin());
            }
        }
        // Enough that writebacks are waited for, not only started.
        ASSERT_GT(expected.size(), (hostio::WriteBehind::writebacksInFlight + 1) *
                                       hostio::WriteBehind::writebackBytes);
        ASSERT_TRUE(behind.drain());
        ASSERT_TRUE(out.commit());
    }
    EXPECT_TRUE(readFileBytes(path) == expected);
    // Nothing is left beside it: the temporary file became the file.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST(WriteBehind, AFailedWriteAbandonsTheOutputAndLaterWritesAreRefused) {
    ScratchDirectory dir;
    hostio::OutputFile out("the test file", dir / "lost.raw");
    hostio::WriteBehind behind(out);
    // The descriptor is taken away under it, as a write error would find it.
    ::close(out.fd());
    std::vector<unsigned char> piece(hostio::WriteBehind::pieceBytes + 1, 7);
    behind.write(piece.data(), piece.size());
    EXPECT_FALSE(behind.drain());
    EXPECT_TRUE(behind.failed());
    EXPECT_TRUE(out.abandoned());
    EXPECT_FALSE(behind.write(piece.data(), 10));
    EXPECT_FALSE(out.commit());
    EXPECT_FALSE(fs::exists(dir / "lost.raw"));
}
