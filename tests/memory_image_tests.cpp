// Memory-image files: loading into display memory and into the snapshot buffer, saving from the
// buffer, the length conversion, short files, a full disk, and the buffer and file names.

#include "image/file_names.h"
#include "image/memory_image.h"
#include "image/snapshot_buffer.h"
#include "platform/base/errors.h"
#include "platform/console/console.h"
#include "platform/display/display.h"
#include "platform/files/files.h"
#include "support/child_process.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testing_support::errorOf;
using testing_support::inChild;
using testing_support::readFileBytes;
using testing_support::ScratchDirectory;
using testing_support::writeFileBytes;

namespace {

using Bytes = std::vector<unsigned char>;

// Where the memory taken by the allocation-failure test is kept, out of the optimiser's reach.
void* volatile retainedBlocks = nullptr;

// Builds a file of seven header bytes, the signature and three words with the low byte first,
// followed by the data. The length is written as given and not checked against the data, so a test
// can promise 1000 bytes and supply 300. A length of 1000 (0x03E8) puts E8 in byte 5 and 03 in
// byte 6.
Bytes memoryImage(std::uint8_t signature, std::uint16_t segment, std::uint16_t offset,
                  std::uint16_t length, const Bytes& data) {
    Bytes file(7 + data.size());
    file[0] = signature;
    const std::uint16_t words[] = {segment, offset, length};
    for (int i = 0; i < 3; ++i) {
        file[1 + 2 * i] = static_cast<unsigned char>(words[i] & 0xFF);
        file[2 + 2 * i] = static_cast<unsigned char>(words[i] >> 8);
    }
    std::copy(data.begin(), data.end(), file.begin() + 7);
    return file;
}

// The i / 256 term keeps neighbouring blocks of 256 bytes from being equal, since i * 7 alone
// repeats after 256. With seed 1, byte 0 is 13 and byte 256 is 14, so data shifted by a whole
// block still shows up. Different seeds tell old contents from new.
Bytes pattern(std::size_t count, unsigned seed = 1) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<unsigned char>((i * 7 + seed * 13 + i / 256) & 0xFF);
    }
    return bytes;
}

// Copies the front of the buffer. The count is not checked and must not exceed 65536.
Bytes bufferStart(std::size_t count) {
    return Bytes(snapshotBuffer.bytes.get(), snapshotBuffer.bytes.get() + count);
}

// Gives each test its own scratch directory, made current so that bare file names resolve there,
// and a fresh zeroed buffer. The buffer is a global, so without SetUp one test would see the bytes
// left by another.
class MemoryImageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::setCurrentDirectory(scratch.path());
        createSnapshotBuffer();
    }
    // Overwrites only as many bytes as it is given, at most 65536; the rest of the buffer keeps
    // its contents.
    void fillBuffer(const Bytes& bytes) {
        std::copy(bytes.begin(), bytes.end(), snapshotBuffer.bytes.get());
    }
    ScratchDirectory scratch;
};

} // namespace

TEST(SnapshotBuffer, IsSixtyFourKibibytesOfZeros) {
    createSnapshotBuffer();
    ASSERT_NE(snapshotBuffer.bytes, nullptr);
    // Dirtying the last byte shows that the second creation clears the buffer right to its end.
    snapshotBuffer.bytes[65535] = 1;
    createSnapshotBuffer(); // a fresh run starts from zeros again
    const auto span = snapshotBuffer.span();
    ASSERT_EQ(span.size(), 65536u);
    EXPECT_TRUE(std::all_of(span.begin(), span.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(SnapshotBuffer, NoMemoryLeftIsError7) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "an address-space limit cannot be set under the address sanitizer";
#else
    // Runs in a child because the limit and the used-up memory would otherwise spoil the tests
    // that follow. The child returns 0 for the right error, 1 for a wrong one, 2 when nothing is
    // thrown and 254 when the limit could not be set up; here 254 counts as a failure too.
    const int outcome = inChild([] {
        // Cap the address space just above what the process uses now and take what is left,
        // so that the allocation of the buffer fails for real.
        unsigned long pages = 0;
        // The first number in statm is the total size of the process in pages, hence the
        // multiplication by the page size below. The limit then leaves 4 MiB to use up.
        FILE* statm = std::fopen("/proc/self/statm", "r");
        if (statm == nullptr || std::fscanf(statm, "%lu", &pages) != 1) {
            return 254;
        }
        std::fclose(statm);
        const rlim_t bytes = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (4u << 20);
        const rlimit limit{bytes, bytes};
        if (setrlimit(RLIMIT_AS, &limit) != 0) {
            return 254;
        }
        // The blocks are chained so that the allocations cannot be optimised away.
        void* taken = nullptr;
        // Large blocks go first, until no piece of 65536 bytes is left; the small ones then fill
        // the gaps. Each block's first bytes hold the pointer to the block before it.
        for (const std::size_t size : {std::size_t{65536}, std::size_t{64}}) {
            while (void* block = std::malloc(size)) {
                *static_cast<void**>(block) = taken;
                taken = block;
            }
        }
        retainedBlocks = taken;
        (void)snapshotBuffer.bytes.release(); // kept: only the new allocation may fail
        try {
            createSnapshotBuffer();
        } catch (const platform::NumberedError& error) {
            return error.number() == 7 && error.service() == platform::Service::Memory ? 0 : 1;
        }
        return 2;
    });
    EXPECT_EQ(outcome, 0);
#endif
}

TEST(FileNames, OutputNameIsTheNameBeforeItsFirstDotWithZel) {
    // Only the first dot counts, so A.B.C is cut to A. A name that is empty or starts with a dot
    // leaves just the extension.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"PELUNDO3.BSV", "PELUNDO3.ZEL"},
        {"A.B.C", "A.ZEL"},
        {".BSV", ".ZEL"},
        {"NODOT", "NODOT.ZEL"}, // the scan stops at the end of the name
        {"", ".ZEL"},
    };
    for (const auto& [source, expected] : cases) {
        EXPECT_EQ(makeOutputName(source), expected) << source;
    }
}

TEST_F(MemoryImageTest, LoadIntoBufferIgnoresSignatureAndTrailingBytes) {
    const Bytes data = pattern(1000);
    // The signature and address are deliberately unusual: a load into the buffer must ignore both
    // and store from byte 0.
    Bytes file = memoryImage(0x00, 0x1234, 0x5678, 1000, data);
    file.insert(file.end(), {0xEE, 0xEE, 0xEE});
    // Written in lower case and loaded in upper case, so the name lookup must ignore case.
    writeFileBytes(scratch / "pelundo3.bsv", file);
    fillBuffer(Bytes(1010, 0x55));

    loadMemoryImage("PELUNDO3.BSV", snapshotBuffer);

    EXPECT_EQ(bufferStart(1000), data);
    EXPECT_EQ(bufferStart(1010), [&] {
        Bytes expected = data;
        expected.resize(1010, 0x55); // nothing beyond the length is stored
        return expected;
    }());
    EXPECT_EQ(readFileBytes(scratch / "pelundo3.bsv"), file); // the source is left as it was
}

TEST_F(MemoryImageTest, LoadIntoDisplayMemoryAtTheRecordedAddress) {
    platform::resetDisplay(platform::Adapter::Vga);
    platform::setDisplayMode(13);
    const Bytes picture = pattern(64000, 3);
    const Bytes file = memoryImage(0xFD, 0xA000, 0, 64000, picture);
    writeFileBytes(scratch / "PELUNDO3.BSV", file);

    loadMemoryImage("PELUNDO3.BSV");

    const auto plane = platform::display().plane(0);
    ASSERT_GE(plane.size(), 64000u);
    EXPECT_EQ(Bytes(plane.begin(), plane.begin() + 64000), picture);
    // A row is 320 pixels of one byte each, so pixel (5, 1) is byte 320 + 5 = 325.
    EXPECT_EQ(platform::display().pixelAt(5, 1), picture[325]);
    EXPECT_EQ(readFileBytes(scratch / "PELUNDO3.BSV"), file);

    // At an offset, and with length 0 nothing changes.
    writeFileBytes(scratch / "PELUNDO3.BSV", memoryImage(0xFD, 0xA000, 320, 2, {9, 8}));
    loadMemoryImage("PELUNDO3.BSV");
    // Offset 320 is the start of row 1. The two bytes replace its first two pixels, and the third
    // still shows byte 322 of the earlier picture.
    EXPECT_EQ(platform::display().pixelAt(0, 1), 9);
    EXPECT_EQ(platform::display().pixelAt(1, 1), 8);
    EXPECT_EQ(platform::display().pixelAt(2, 1), picture[322]);
    writeFileBytes(scratch / "PELUNDO3.BSV", memoryImage(0xFD, 0xA000, 0, 0, {}));
    // Pixels alone could not reveal a needless write of equal values; the change counter must
    // stand still as well.
    const auto changesBefore = platform::display().changeCount();
    loadMemoryImage("PELUNDO3.BSV");
    EXPECT_EQ(platform::display().changeCount(), changesBefore);
}

TEST_F(MemoryImageTest, LengthZeroLoadsNothing) {
    fillBuffer({1, 2, 3});
    writeFileBytes(scratch / "PELUNDO3.BSV", memoryImage(0xFD, 0xA000, 0, 0, {}));
    loadMemoryImage("PELUNDO3.BSV", snapshotBuffer);
    EXPECT_EQ(bufferStart(3), (Bytes{1, 2, 3}));
}

TEST_F(MemoryImageTest, MissingFileIsError53) {
    // Both forms of the load, to display memory and to the buffer, must report the same error.
    EXPECT_EQ(errorOf([] { loadMemoryImage("PELUNDO3.BSV"); }), 53);
    EXPECT_EQ(errorOf([] { loadMemoryImage("PELUNDO3.ZEL", snapshotBuffer); }), 53);
}

TEST_F(MemoryImageTest, FileShorterThanItsHeaderIsError54AndIsClosed) {
    const Bytes full = memoryImage(0xFD, 0xA000, 0, 4, {1, 2, 3, 4});
    // Covers each cut from an empty file to a header lacking its last byte. The 0x55 marker shows
    // that nothing is stored before the header is complete.
    for (std::size_t size = 0; size < 7; ++size) {
        writeFileBytes(scratch / "PELUNDO3.ZEL", Bytes(full.begin(), full.begin() + size));
        fillBuffer({0x55});
        EXPECT_EQ(errorOf([] { loadMemoryImage("PELUNDO3.ZEL", snapshotBuffer); }), 54) << size;
        EXPECT_EQ(errorOf([] { loadMemoryImage("PELUNDO3.ZEL"); }), 54) << size;
        EXPECT_EQ(snapshotBuffer.bytes[0], 0x55);
        // Closed: a writer is not shut out.
        EXPECT_EQ(errorOf([] { platform::DosFile::openForWrite("PELUNDO3.ZEL").close(); }), 0);
    }
}

TEST_F(MemoryImageTest, FileShorterThanItsLengthKeepsTheBytesThatArrived) {
    const Bytes data = pattern(300);
    // The header promises 1000 bytes but 300 follow. The error comes after the storing, so the
    // first 300 bytes are new and the other 700 keep their 0x55.
    const Bytes file = memoryImage(0xFD, 0xA000, 0, 1000, data);
    writeFileBytes(scratch / "PELUNDO3.ZEL", file);
    fillBuffer(Bytes(1000, 0x55));

    EXPECT_EQ(errorOf([] { loadMemoryImage("PELUNDO3.ZEL", snapshotBuffer); }), 54);
    Bytes expected = data;
    expected.resize(1000, 0x55);
    EXPECT_EQ(bufferStart(1000), expected);
    EXPECT_EQ(readFileBytes(scratch / "PELUNDO3.ZEL"), file);
    // Opening for writing would fail if the load had left the file open on its way out with the
    // error.
    EXPECT_EQ(errorOf([] { platform::DosFile::openForWrite("PELUNDO3.ZEL").close(); }), 0);
}

TEST_F(MemoryImageTest, ShortSourceImageShowsTheBytesThatArrived) {
    platform::resetDisplay(platform::Adapter::Vga);
    platform::setDisplayMode(13);
    // Three of 64000 promised bytes arrive. They must be visible despite the error, with pixel 3
    // still 0.
    writeFileBytes(scratch / "PELUNDO3.BSV", memoryImage(0xFD, 0xA000, 0, 64000, {7, 6, 5}));
    EXPECT_EQ(errorOf([] { loadMemoryImage("PELUNDO3.BSV"); }), 54);
    EXPECT_EQ(platform::display().pixelAt(0, 0), 7);
    EXPECT_EQ(platform::display().pixelAt(2, 0), 5);
    EXPECT_EQ(platform::display().pixelAt(3, 0), 0);
}

TEST_F(MemoryImageTest, SaveWritesHeaderAndExactlyLengthBytes) {
    const Bytes block = pattern(16004, 5);
    fillBuffer(block);
    // Saved under a lower-case name and read back in upper case. The count is a float, which the
    // save converts to the 16-bit length.
    saveMemoryImage("pelundo3.zel", snapshotBuffer, 16004.0f);

    const Bytes file = readFileBytes(scratch / "PELUNDO3.ZEL");
    ASSERT_EQ(file.size(), 16011u);
    // The words have their low byte first: segment 0x1C4A, offset 0, and length 16004, which is
    // 0x3E84 and so ends the header with 84 3E.
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 7), (Bytes{0xFD, 0x4A, 0x1C, 0, 0, 0x84, 0x3E}));
    EXPECT_EQ(Bytes(file.begin() + 7, file.end()), block);

    // Read back, it gives the same bytes.
    fillBuffer(Bytes(16004, 0));
    // The buffer was zeroed just before, so a match can only come from the file.
    loadMemoryImage("PELUNDO3.ZEL", snapshotBuffer);
    EXPECT_EQ(bufferStart(16004), block);
}

TEST_F(MemoryImageTest, CountBecomesTheSixteenBitLength) {
    fillBuffer(pattern(65536, 2));
    // The count is rounded to the nearest whole number, ties to even, and a negative result wraps
    // by 65536. So 1.5 and 2.5 both give 2, -1 gives 65535, and -32768.5 rounds to -32768 and
    // gives 32768.
    const std::vector<std::pair<float, unsigned>> cases = {
        {0.0f, 0},          {0.5f, 0},          {1.5f, 2},         {2.5f, 2},
        {-0.4f, 0},         {64004.0f, 64004},  {65535.0f, 65535}, {-1.0f, 65535},
        {-32768.0f, 32768}, {-32768.5f, 32768}, // ties to even
    };
    for (const auto& [count, length] : cases) {
        saveMemoryImage("PELUNDO3.ZEL", snapshotBuffer, count);
        const Bytes file = readFileBytes(scratch / "PELUNDO3.ZEL");
        ASSERT_EQ(file.size(), 7 + length) << count;
        EXPECT_EQ(file[5] | (file[6] << 8), static_cast<int>(length)) << count;
        EXPECT_TRUE(std::equal(file.begin() + 7, file.end(), snapshotBuffer.bytes.get())) << count;
    }
}

TEST_F(MemoryImageTest, CountOutOfRangeIsOverflowBeforeTheFileIsTouched) {
    // The rounded count must lie from -32768 to 65535. The near misses are 65535.5, a tie that
    // goes to the even 65536, and -32768.6, which rounds to -32769.
    for (const float count :
         {125284.0f, 128004.0f, 65535.5f, 65536.0f, -32769.0f, -32768.6f, INFINITY, -INFINITY}) {
        EXPECT_EQ(errorOf([&] { saveMemoryImage("PELUNDO3.ZEL", snapshotBuffer, count); }), 6)
            << count;
    }
    EXPECT_TRUE(fs::is_empty(scratch.path())); // no file created

    writeFileBytes(scratch / "PELUNDO3.ZEL", {1, 2, 3});
    EXPECT_EQ(errorOf([] { saveMemoryImage("PELUNDO3.ZEL", snapshotBuffer, 125284.0f); }), 6);
    EXPECT_EQ(readFileBytes(scratch / "PELUNDO3.ZEL"), (Bytes{1, 2, 3}));
    // Overflow is raised even while another process would shut the save out.
    platform::DosFile reader = platform::DosFile::openForRead("PELUNDO3.ZEL");
    EXPECT_EQ(errorOf([] { saveMemoryImage("PELUNDO3.ZEL", snapshotBuffer, 128004.0f); }), 6);
}

TEST_F(MemoryImageTest, LongerOldFileIsCutToTheNewLength) {
    // The old file is 48000 bytes longer than the new one; a save that only overwrote its start
    // would leave that tail behind.
    writeFileBytes(scratch / "PELUNDO3.ZEL", Bytes(64011, 0xAA));
    fillBuffer(pattern(16004));
    saveMemoryImage("PELUNDO3.ZEL", snapshotBuffer, 16004.0f);
    EXPECT_EQ(fs::file_size(scratch / "PELUNDO3.ZEL"), 16011u);
}

TEST_F(MemoryImageTest, FullDiskIsError61AndTheOldFileStaysWhole) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting a small file system needs root";
    }
    const fs::path mountPoint = scratch / "disk";
    fs::create_directory(mountPoint);
    const Bytes old = memoryImage(0xFD, 0x1C4A, 0, 16004, pattern(16004, 9));
    // The child returns 0 when all holds, 1 if the old file changed, 2 if an extra file is left,
    // 254 if the mount is not possible, and otherwise 10 plus the unexpected error number. That
    // offset keeps a wrong error apart from 1 and 2; no error at all gives 10.
    const int outcome = inChild([&] {
        // A private mount namespace keeps the small file system to this child.
        if (unshare(CLONE_NEWNS) != 0 ||
            mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            // Room for the old file and not for the new one, even written over the old one.
            mount("pelundo3-test", mountPoint.c_str(), "tmpfs", 0, "size=32k") != 0) {
            return 254;
        }
        // Both this and the writing of the old file must come after the mount, which hides
        // whatever the directory held before.
        platform::setCurrentDirectory(mountPoint);
        writeFileBytes(mountPoint / "PELUNDO3.ZEL", old);
        fillBuffer(pattern(65536, 4));
        // The disk holds 32768 bytes. The old file takes 16011 and the new one needs 7 + 64004 =
        // 64011, so it cannot fit even with the old one gone.
        const int error =
            errorOf([] { saveMemoryImage("PELUNDO3.ZEL", snapshotBuffer, 64004.0f); });
        if (error != 61) {
            return 10 + error % 100;
        }
        if (readFileBytes(mountPoint / "PELUNDO3.ZEL") != old) {
            return 1;
        }
        // The old file must be the only entry: a failed save may not leave a partly written file
        // beside it.
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(mountPoint)) {
            ++entries;
        }
        if (entries != 1) {
            return 2; // the temporary file went
        }
        return 0;
    });
    if (outcome == 254) {
        GTEST_SKIP() << "this machine does not allow mounting a small file system";
    }
    EXPECT_EQ(outcome, 0) << "failed check " << outcome;
}

TEST_F(MemoryImageTest, SaveIntoAFileBeingReadIsASharingConflict) {
    writeFileBytes(scratch / "PELUNDO3.ZEL", {1, 2, 3});
    // Kept in a variable so that the file is still open for reading while the save is tried. The
    // save must then fail with 70 and leave the three bytes alone.
    platform::DosFile reader = platform::DosFile::openForRead("PELUNDO3.ZEL");
    EXPECT_EQ(errorOf([] { saveMemoryImage("PELUNDO3.ZEL", snapshotBuffer, 4.0f); }), 70);
    reader.close();
    EXPECT_EQ(readFileBytes(scratch / "PELUNDO3.ZEL"), (Bytes{1, 2, 3}));
}
