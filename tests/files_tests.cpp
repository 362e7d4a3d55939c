// DOS-style files: name matching, refused names, replacement on close, locks and the errors of
// real failures (missing files, refused access, descriptor exhaustion).

#include "platform/base/errors.h"
#include "platform/files/files.h"
#include "support/child_process.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::DosFile;
using testing_support::becomeUnprivileged;
using testing_support::errorOf;
using testing_support::inChild;
using testing_support::LockHolder;
using testing_support::readFileBytes;
using testing_support::ScratchDirectory;
using testing_support::writeFileBytes;

namespace {

using Bytes = std::vector<unsigned char>;

std::vector<std::string> entriesOf(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no fixed order, so the names are sorted to compare with written-out
    // lists. A leftover temporary file would show up here as an extra name.
    std::sort(names.begin(), names.end());
    return names;
}

// Reads with a single call into 1024 bytes and cuts the buffer to the count returned, so it suits
// the small files of these tests.
Bytes readAll(std::string_view dosName) {
    DosFile file = DosFile::openForRead(dosName);
    Bytes bytes(1024);
    bytes.resize(file.read(bytes));
    file.close();
    return bytes;
}

// The close matters: without it the written bytes are discarded and the old file stays. A failure
// in any of the three calls reaches the caller as an exception, which errorOf turns into a number.
void writeAll(std::string_view dosName, const Bytes& bytes) {
    DosFile file = DosFile::openForWrite(dosName);
    file.write(bytes);
    file.close();
}

class FilesTest : public ::testing::Test {
  protected:
    // Points DOS name lookup at this test's own directory. Tests that call setCurrentDirectory
    // again need no undoing, as the next test sets it anew.
    void SetUp() override { platform::setCurrentDirectory(scratch.path()); }
    ScratchDirectory scratch;
};

} // namespace

// The files present beforehand, the name the program asks for, and the spelling on disk it must
// resolve to.
struct MatchCase {
    std::vector<std::string> existing;
    std::string dosName;
    std::string expected;
};

TEST_F(FilesTest, DosNamesMatchExistingFilesOfAnyCase) {
    const std::vector<MatchCase> cases = {
        {{"pelundo3.bsv"}, "PELUNDO3.BSV", "pelundo3.bsv"},
        {{"pelundo3.bsv", "Pelundo3.Bsv", "PELUNDO3.BSV"}, "PELUNDO3.BSV", "PELUNDO3.BSV"},
        {{"pelundo3.bsv", "Pelundo3.Bsv"}, "PELUNDO3.BSV", "Pelundo3.Bsv"}, // byte order
        {{"pelundo3.bsv", "PELUNDO3.BSV"}, "pelundo3.bsv", "pelundo3.bsv"}, // exact spelling
        {{"other.bsv"}, "pelundo3.zel", "PELUNDO3.ZEL"},                    // a new file
        {{"\xc3\xa8.bsv"}, "\x8A.BSV", "\xc3\xa8.bsv"}, // code page 437 "è" is UTF-8 C3 A8
    };
    // An exact spelling wins; otherwise the first match in byte order is taken, so "Pelundo3.Bsv"
    // comes before "pelundo3.bsv" because P is 50 hex and p is 70 hex. With no match the name is
    // put in upper case.
    for (const MatchCase& c : cases) {
        ScratchDirectory directory;
        platform::setCurrentDirectory(directory.path());
        for (const std::string& name : c.existing) {
            // Each file holds its own name as its content, so reading it back tells which of
            // several spellings was opened.
            writeFileBytes(directory / name, Bytes(name.begin(), name.end()));
        }
        EXPECT_EQ(platform::resolveDosName(c.dosName), directory / c.expected) << c.dosName;
        if (c.existing.size() > 1) {
            // The file opened is the one resolved.
            EXPECT_EQ(readAll(c.dosName), Bytes(c.expected.begin(), c.expected.end()));
        }
    }
}

TEST_F(FilesTest, NewFileGetsUpperCaseNameAndExistingFileKeepsItsSpelling) {
    writeAll("pelundo3.zel", {1, 2, 3});
    EXPECT_EQ(entriesOf(scratch.path()), std::vector<std::string>{"PELUNDO3.ZEL"});

    // Gives the file a mixed spelling, so that the next save must find it by a caseless match and
    // keep that spelling instead of adding a second, upper-case entry.
    fs::rename(scratch / "PELUNDO3.ZEL", scratch / "Pelundo3.zel");
    writeAll("PELUNDO3.ZEL", {4, 5});
    EXPECT_EQ(entriesOf(scratch.path()), std::vector<std::string>{"Pelundo3.zel"});
    EXPECT_EQ(readFileBytes(scratch / "Pelundo3.zel"), (Bytes{4, 5}));
}

TEST_F(FilesTest, NamesThatAreNotPlainNamesInTheDirectoryAreRefused) {
    // The current directory is one level down, so that "../OUTSIDE.BSV" names a file that really
    // exists. The refusal must then come from the name itself, not from a missing file.
    const fs::path inner = scratch / "inner";
    fs::create_directory(inner);
    fs::create_directory(inner / "SUB");
    writeFileBytes(scratch / "OUTSIDE.BSV", {9});
    platform::setCurrentDirectory(inner);
    // Names with a separator or a drive give 76, a path error; empty, dotted or otherwise unusable
    // names give 75. The explicit length 3 keeps the zero byte in the string, which a plain
    // literal would end at "A".
    const std::vector<std::pair<std::string, int>> cases = {
        {"../OUTSIDE.BSV", 76},
        {"..\\OUTSIDE.BSV", 76},
        {"SUB/X.ZEL", 76},
        {"/tmp/X.ZEL", 76},
        {"C:X.ZEL", 76},
        {"", 75},
        {".", 75},
        {"..", 75},
        {std::string("A\0B", 3), 75},
        {"SUB", 75}, // a directory is no file
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(errorOf([&] { DosFile::openForRead(name); }), expected) << name;
        EXPECT_EQ(errorOf([&] { writeAll(name, {1}); }), expected) << name;
    }
    // The refused writes must have left nothing behind, neither in the directory, nor in SUB, nor
    // in the file outside.
    EXPECT_EQ(entriesOf(inner), std::vector<std::string>{"SUB"});
    EXPECT_TRUE(fs::is_empty(inner / "SUB"));
    EXPECT_EQ(readFileBytes(scratch / "OUTSIDE.BSV"), Bytes{9});
}

TEST_F(FilesTest, MissingFileAndMissingDirectory) {
    EXPECT_EQ(errorOf([] { DosFile::openForRead("PELUNDO3.BSV"); }), 53);
    // Setting a directory that does not exist raises nothing here; the error comes at the open, as
    // 76 for the path instead of 53 for the file.
    platform::setCurrentDirectory(scratch / "gone");
    EXPECT_EQ(errorOf([] { DosFile::openForRead("PELUNDO3.BSV"); }), 76);
    EXPECT_EQ(errorOf([] { writeAll("PELUNDO3.ZEL", {1}); }), 76);
    writeFileBytes(scratch / "plain", {1});
    platform::setCurrentDirectory(scratch / "plain"); // a file, not a directory
    EXPECT_EQ(errorOf([] { DosFile::openForRead("PELUNDO3.BSV"); }), 76);
}

TEST_F(FilesTest, ReadDeliversWhatTheFileHolds) {
    writeFileBytes(scratch / "DATA.BIN", {1, 2, 3, 4, 5});
    DosFile file = DosFile::openForRead("DATA.BIN");
    Bytes first(3);
    EXPECT_EQ(file.read(first), 3u);
    EXPECT_EQ(first, (Bytes{1, 2, 3}));
    Bytes rest(10);
    // Ten bytes are asked for and two remain, so the read returns 2. The next returns 0, which
    // marks the end of the file without an error.
    EXPECT_EQ(file.read(rest), 2u); // the end of the file comes first
    EXPECT_EQ(file.read(rest), 0u);
    file.close();
}

TEST_F(FilesTest, ClosedWriteReplacesTheOldFileExactlyAndKeepsItsMode) {
    // The old file is far longer than the three new bytes, so any tail left over from it would
    // show in the comparison.
    writeFileBytes(scratch / "PELUNDO3.ZEL", Bytes(5000, 0xAA));
    fs::permissions(scratch / "PELUNDO3.ZEL", fs::perms(0640));
    writeAll("PELUNDO3.ZEL", {1, 2, 3});
    EXPECT_EQ(readFileBytes(scratch / "PELUNDO3.ZEL"), (Bytes{1, 2, 3}));
    EXPECT_EQ(fs::status(scratch / "PELUNDO3.ZEL").permissions(), fs::perms(0640));
    EXPECT_EQ(entriesOf(scratch.path()), std::vector<std::string>{"PELUNDO3.ZEL"});
}

TEST_F(FilesTest, NewFileGetsTheOrdinaryModeOfTheUmask) {
    // The umask belongs to the whole process, so it is put back right after the save. With 022 a
    // new file gets 0666 less the write bits of group and others, which is 0644.
    const mode_t mask = umask(022);
    writeAll("NEW.ZEL", {1});
    umask(mask);
    EXPECT_EQ(fs::status(scratch / "NEW.ZEL").permissions(), fs::perms(0644));
}

TEST_F(FilesTest, WriteNotClosedLeavesTheOldFileWholeAndNoTemporaryFile) {
    writeFileBytes(scratch / "PELUNDO3.ZEL", {7, 7, 7});
    {
        DosFile file = DosFile::openForWrite("PELUNDO3.ZEL");
        file.write(Bytes(100, 1));
        EXPECT_EQ(entriesOf(scratch.path()).size(), 2u); // the target and its temporary
        // After the move two objects go out of scope, but there is one temporary file. It must be
        // removed, and the target must not be replaced by the 100 bytes.
        DosFile moved = std::move(file);                 // the temporary goes with the move
    }
    EXPECT_EQ(readFileBytes(scratch / "PELUNDO3.ZEL"), (Bytes{7, 7, 7}));
    EXPECT_EQ(entriesOf(scratch.path()), std::vector<std::string>{"PELUNDO3.ZEL"});
    {
        // The same for a name with no old file: without a close, the new name never appears.
        DosFile file = DosFile::openForWrite("NEW.ZEL");
        file.write(Bytes(10, 1));
    }
    EXPECT_FALSE(fs::exists(scratch / "NEW.ZEL"));
}

TEST_F(FilesTest, LockHeldByAnotherProcessIsASharingConflict) {
    writeFileBytes(scratch / "PELUNDO3.ZEL", {1, 2});
    {
        LockHolder exclusive(scratch / "PELUNDO3.ZEL", LOCK_EX);
        ASSERT_TRUE(exclusive.locked());
        // An exclusive lock shuts out readers and writers alike, with error 70. The shared lock
        // further down still lets readers in and stops just the writer.
        EXPECT_EQ(errorOf([] { DosFile::openForRead("PELUNDO3.ZEL"); }), 70);
        EXPECT_EQ(errorOf([] { writeAll("PELUNDO3.ZEL", {3}); }), 70);
    }
    {
        LockHolder shared(scratch / "PELUNDO3.ZEL", LOCK_SH);
        ASSERT_TRUE(shared.locked());
        EXPECT_EQ(readAll("PELUNDO3.ZEL"), (Bytes{1, 2})); // readers share
        EXPECT_EQ(errorOf([] { writeAll("PELUNDO3.ZEL", {3}); }), 70);
    }
    EXPECT_EQ(readFileBytes(scratch / "PELUNDO3.ZEL"), (Bytes{1, 2}));
    writeAll("PELUNDO3.ZEL", {3}); // the locks went with their holder
    EXPECT_EQ(readFileBytes(scratch / "PELUNDO3.ZEL"), Bytes{3});
}

TEST_F(FilesTest, WriterShutsOutOthersUntilItCloses) {
    writeFileBytes(scratch / "PELUNDO3.ZEL", {1});
    DosFile writer = DosFile::openForWrite("PELUNDO3.ZEL");
    // The conflict also holds between two files opened in the same process, not just against
    // another one.
    EXPECT_EQ(errorOf([] { DosFile::openForRead("PELUNDO3.ZEL"); }), 70);
    EXPECT_EQ(errorOf([] { DosFile::openForWrite("PELUNDO3.ZEL"); }), 70);
    writer.write(Bytes{2});
    writer.close();
    EXPECT_EQ(readAll("PELUNDO3.ZEL"), Bytes{2});

    // The other way round: an open reader keeps a writer out until it closes, after which the save
    // goes through.
    DosFile reader = DosFile::openForRead("PELUNDO3.ZEL");
    EXPECT_EQ(errorOf([] { DosFile::openForWrite("PELUNDO3.ZEL"); }), 70);
    reader.close();
    writeAll("PELUNDO3.ZEL", {3});
}

TEST_F(FilesTest, RefusedAccessForAnUnprivilegedUser) {
    // The child runs as nobody when the tests run as root, so that modes are enforced.
    fs::permissions(scratch.path(), fs::perms(0755));
    const fs::path readOnly = scratch / "readonly";
    fs::create_directory(readOnly);
    writeFileBytes(readOnly / "PELUNDO3.BSV", {1, 2, 3});
    writeFileBytes(readOnly / "SECRET.BSV", {4});
    fs::permissions(readOnly / "SECRET.BSV", fs::perms::none);
    // The folder loses its write permission last, once its files are in place; otherwise creating
    // them would fail for a user other than root.
    fs::permissions(readOnly, fs::perms(0555));
    const fs::path writable = scratch / "writable";
    fs::create_directory(writable);
    fs::permissions(writable, fs::perms(0777));
    // The folder lets anyone replace entries, so the refusal for this file has to come from its
    // own read-only mode.
    writeFileBytes(writable / "LOCKED.ZEL", {5, 6});
    fs::permissions(writable / "LOCKED.ZEL", fs::perms(0444));

    // Dropping to another user is done in a child process so that the test run keeps its rights.
    // The child's result names the failed check: 0 is success, and 254 means the user could not be
    // changed and the test is skipped.
    const int outcome = inChild([&] {
        if (!becomeUnprivileged()) {
            return 254;
        }
        platform::setCurrentDirectory(readOnly);
        if (readAll("PELUNDO3.BSV") != Bytes{1, 2, 3}) {
            return 1; // reading needs no write permission
        }
        if (errorOf([] { writeAll("PELUNDO3.ZEL", {1}); }) != 75) {
            return 2; // no new entry in a read-only directory
        }
        if (errorOf([] { writeAll("PELUNDO3.BSV", {1}); }) != 75) {
            return 3;
        }
        if (errorOf([] { DosFile::openForRead("SECRET.BSV"); }) != 75) {
            return 4;
        }
        platform::setCurrentDirectory(writable);
        if (errorOf([] { writeAll("LOCKED.ZEL", {1}); }) != 75) {
            return 5; // a read-only file is not replaced
        }
        return 0;
    });
    // Gives the folder its write permission back so that its contents can be deleted when the
    // scratch directory is cleaned up.
    fs::permissions(readOnly, fs::perms(0755));
    if (outcome == 254) {
        GTEST_SKIP() << "cannot drop to the user nobody here, so file modes are not enforced";
    }
    EXPECT_EQ(outcome, 0) << "failed check " << outcome;
    EXPECT_EQ(entriesOf(readOnly), (std::vector<std::string>{"PELUNDO3.BSV", "SECRET.BSV"}));
    EXPECT_EQ(readFileBytes(readOnly / "PELUNDO3.BSV"), (Bytes{1, 2, 3}));
    EXPECT_EQ(entriesOf(writable), std::vector<std::string>{"LOCKED.ZEL"});
    EXPECT_EQ(readFileBytes(writable / "LOCKED.ZEL"), (Bytes{5, 6}));
}

TEST_F(FilesTest, NoDescriptorLeftIsTooManyFiles) {
    writeFileBytes(scratch / "PELUNDO3.BSV", {1});
    // The lowered limit and the used-up descriptors stay in the child and end with it, leaving the
    // test run its own.
    const int outcome = inChild([] {
        // Use up every descriptor the process may have.
        const rlimit limit{32, 32};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            return 254;
        }
        // The descriptors are kept open on purpose; the loop ends when open fails because none is
        // left.
        while (open("/dev/null", O_RDONLY) >= 0) {
        }
        return errorOf([] { DosFile::openForRead("PELUNDO3.BSV"); }) == 67 &&
                       errorOf([] { writeAll("PELUNDO3.ZEL", {1}); }) == 67
                   ? 0
                   : 1;
    });
    EXPECT_EQ(outcome, 0);
    // The failed save must not have left an entry, not even a temporary one.
    EXPECT_EQ(entriesOf(scratch.path()), std::vector<std::string>{"PELUNDO3.BSV"});
}

TEST_F(FilesTest, WrongDirectionIsABadFileMode) {
    writeFileBytes(scratch / "PELUNDO3.BSV", {1});
    DosFile reader = DosFile::openForRead("PELUNDO3.BSV");
    // Reading and writing are fixed at the open: a write on a reader, or a read on a writer, gives
    // 54 and not an access error.
    EXPECT_EQ(errorOf([&] { reader.write(Bytes{1}); }), 54);
    DosFile writer = DosFile::openForWrite("PELUNDO3.ZEL");
    Bytes bytes(1);
    EXPECT_EQ(errorOf([&] { writer.read(bytes); }), 54);
}

TEST_F(FilesTest, AnythingButARegularFileIsRefusedWithoutWaiting) {
    // Opening a FIFO normally waits until the other end is opened too. Nobody opens it here, so a
    // plain open would hang and never report an error.
    ASSERT_EQ(::mkfifo((scratch / "PELUNDO3.BSV").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((scratch / "PELUNDO3.ZEL").c_str(), 0644), 0);
    fs::create_symlink(scratch / "PELUNDO3.BSV", scratch / "LINK.BSV");
    fs::create_symlink("/dev/null", scratch / "NULL.BSV");
    const int outcome = inChild([] {
        ::alarm(20); // a FIFO that blocks ends the child instead of the test run
        if (errorOf([] { DosFile::openForRead("PELUNDO3.BSV"); }) != 75) {
            return 1;
        }
        // Links are followed before the kind of file is judged: one leads to the FIFO, the other
        // to a character device, and both are refused like the FIFO itself.
        if (errorOf([] { DosFile::openForRead("LINK.BSV"); }) != 75) {
            return 2;
        }
        if (errorOf([] { DosFile::openForRead("NULL.BSV"); }) != 75) {
            return 3;
        }
        if (errorOf([] { DosFile::openForWrite("PELUNDO3.ZEL"); }) != 75) {
            return 4;
        }
        return 0;
    });
    EXPECT_EQ(outcome, 0) << "failed check " << outcome;
    // The refused write must not have put a regular file in the FIFO's place.
    EXPECT_TRUE(fs::is_fifo(scratch / "PELUNDO3.ZEL"));
}

TEST_F(FilesTest, ASavedLinkIsReplacedAndTheNewFileTakesNothingFromItsTarget) {
    // Open to everyone, as the child that runs as another user later has to replace an entry in
    // this directory.
    fs::permissions(scratch.path(), fs::perms(0777));
    const fs::path elsewhere = scratch / "elsewhere";
    fs::create_directory(elsewhere);
    writeFileBytes(elsewhere / "target", {9, 9});
    // Another owner and a read-only mode set the target apart from a freshly saved file, so
    // anything copied from it would show in the checks of mode and owner.
    ASSERT_EQ(::chown((elsewhere / "target").c_str(), 65534, 65534), 0);
    fs::permissions(elsewhere / "target", fs::perms(0444));
    // The umask can be read only by setting it, so it is set to a value and put back at once. A
    // mask of 022 makes the expected mode 0644.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    const auto newFileMode = fs::perms(0666 & ~mask);
    struct Case {
        const char* link;
        fs::path target;
    };
    for (const Case& c :
         {Case{"PELUNDO3.ZEL", elsewhere / "target"}, Case{"NULL.ZEL", "/dev/null"}}) {
        fs::create_symlink(c.target, scratch / c.link);
        // The save must swap the link for a regular file. Writing through it would change the
        // target, or lose the bytes in /dev/null.
        writeAll(c.link, {1, 2, 3});
        EXPECT_FALSE(fs::is_symlink(scratch / c.link)) << c.link;
        EXPECT_EQ(readFileBytes(scratch / c.link), (Bytes{1, 2, 3})) << c.link;
        struct stat saved {};
        ASSERT_EQ(::stat((scratch / c.link).c_str(), &saved), 0);
        // The mask 07777 drops the file type bits, leaving the permissions to compare.
        EXPECT_EQ(saved.st_mode & 07777, static_cast<mode_t>(newFileMode)) << c.link;
        EXPECT_EQ(saved.st_uid, ::geteuid()) << c.link;
    }
    EXPECT_EQ(readFileBytes(elsewhere / "target"), (Bytes{9, 9}));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    // An unprivileged user may replace a link to a file it may not write, as the link is all
    // that is replaced.
    fs::create_symlink(elsewhere / "target", scratch / "OTHER.ZEL");
    const int outcome = inChild([&] {
        if (!becomeUnprivileged()) {
            return 254;
        }
        // The error number itself is the child's result: 0 when the save went through, otherwise a
        // number such as 75, which cannot be mistaken for 254.
        return errorOf([] { writeAll("OTHER.ZEL", {4}); });
    });
    if (outcome == 254) {
        GTEST_SKIP() << "cannot drop to the user nobody here, so file modes are not enforced";
    }
    EXPECT_EQ(outcome, 0) << "error " << outcome;
    EXPECT_EQ(readFileBytes(scratch / "OTHER.ZEL"), (Bytes{4}));
    EXPECT_EQ(readFileBytes(elsewhere / "target"), (Bytes{9, 9}));
}

TEST_F(FilesTest, AReadOnlyFolderHoldingAWritableFileIsSavedInPlace) {
    fs::permissions(scratch.path(), fs::perms(0755));
    const fs::path folder = scratch / "readonly";
    fs::create_directory(folder);
    writeFileBytes(folder / "PELUNDO3.ZEL", Bytes(5000, 0xAA));
    fs::permissions(folder / "PELUNDO3.ZEL", fs::perms(0666));
    // No entry can be added to or replaced in this folder, so a save by way of a temporary file is
    // impossible. The file itself is writable, which leaves writing into it.
    fs::permissions(folder, fs::perms(0555));
    struct stat before {};
    ASSERT_EQ(::stat((folder / "PELUNDO3.ZEL").c_str(), &before), 0);
    const int outcome = inChild([&] {
        if (!becomeUnprivileged()) {
            return 254;
        }
        platform::setCurrentDirectory(folder);
        // A save that is not closed leaves the old file as it was.
        {
            DosFile file = DosFile::openForWrite("PELUNDO3.ZEL");
            file.write(Bytes{7, 7});
        }
        // Even when saving in place, the old content must not be touched before the close.
        if (readFileBytes(folder / "PELUNDO3.ZEL") != Bytes(5000, 0xAA)) {
            return 1;
        }
        // Adding 10 or 100 keeps the two saves apart in the child's result: error 75 would come
        // back as 85 here and as 175 for the save below.
        if (int error = errorOf([] { writeAll("PELUNDO3.ZEL", Bytes(6000, 0xBB)); })) {
            return 10 + error; // a file that grows, where the disk has room
        }
        if (readFileBytes(folder / "PELUNDO3.ZEL") != Bytes(6000, 0xBB)) {
            return 2;
        }
        // Going from 6000 bytes to 3 checks that the file is cut to its new length, with no old
        // bytes after the new ones.
        if (int error = errorOf([] { writeAll("PELUNDO3.ZEL", {1, 2, 3}); })) {
            return 100 + error;
        }
        return 0;
    });
    fs::permissions(folder, fs::perms(0755));
    if (outcome == 254) {
        GTEST_SKIP() << "cannot drop to the user nobody here, so file modes are not enforced";
    }
    EXPECT_EQ(outcome, 0) << "failed check " << outcome;
    EXPECT_EQ(readFileBytes(folder / "PELUNDO3.ZEL"), (Bytes{1, 2, 3}));
    EXPECT_EQ(entriesOf(folder), std::vector<std::string>{"PELUNDO3.ZEL"});
    struct stat after {};
    ASSERT_EQ(::stat((folder / "PELUNDO3.ZEL").c_str(), &after), 0);
    // The inode number identifies the file on its disk. A replacement by renaming would have
    // brought in a different file with a number of its own.
    EXPECT_EQ(after.st_ino, before.st_ino); // written in place, not replaced
}
