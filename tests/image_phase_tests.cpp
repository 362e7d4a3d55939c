// The picture on the screen and in files, run as a user runs it: a source picture made here,
// the pelundo3 binary headless, then the transcript, the companion file and the screens.

#include "support/golden_image.h"
#include "support/process.h"

#include <gtest/gtest.h>

using testing_support::matchesGolden;
using testing_support::readFileBytes;
using testing_support::runPelundo3;
using testing_support::ScratchDirectory;
using testing_support::writeFileBytes;

namespace {

using Bytes = std::vector<unsigned char>;

// Where a mode keeps pixel row y, as the PC's adapters lay it out.
struct ModeLayout {
    int mode;
    const char* adapter;
    // Written into the source file's header as the address its data belongs to.
    unsigned segment;
    int bytesPerRow;
    int rows;
    int banks; // interleaved banks of 0x2000 bytes; 1 for linear rows
    // The companion file repeats each row once per plane, while the source file holds the bytes of
    // one plane only.
    int planes;
    // In banked modes this includes the unused tail of each bank: mode 1 fills 100 * 80 = 8000 of
    // the 8192 bytes in each of its two banks, so the length is 0x4000, not 16000.
    unsigned length; // bytes of the source file's data
    // Consecutive rows go round the banks in turn. With 2 banks and 80-byte rows, row 3 is the
    // second row of bank 1: 0x2000 * 1 + 80 * 1 = 0x2050.
    std::size_t rowOffset(int y) const {
        return banks == 1 ? std::size_t(y) * bytesPerRow
                          : 0x2000u * (y % banks) + std::size_t(bytesPerRow) * (y / banks);
    }
};

// The sum wraps modulo 256: row 17, byte 2 gives 26 + 119 + 5 = 150. The y / 16 term matters in
// tall modes, because y * 7 alone repeats every 256 rows; with it, row 256 starts at 80 instead of
// 0 like row 0.
std::uint8_t patternByte(int y, int k) {
    return static_cast<std::uint8_t>(k * 13 + y * 7 + (y / 16) * 5);
}

// Builds the 7 bytes in front of the data: the signature, then three 16-bit words, low byte first.
// A length of 64000 (0xFA00) becomes 00 FA. Values above 0xFFFF would lose their upper bits, so
// lengths must stay within 65535.
Bytes header(std::uint8_t signature, unsigned segment, unsigned offset, unsigned length) {
    return {signature,
            std::uint8_t(segment & 0xFF),
            std::uint8_t(segment >> 8),
            std::uint8_t(offset & 0xFF),
            std::uint8_t(offset >> 8),
            std::uint8_t(length & 0xFF),
            std::uint8_t(length >> 8)};
}

// A source picture: every pixel row a pattern of its own, placed at the row's offset.
Bytes sourcePicture(const ModeLayout& m) {
    // Zero filling leaves the bytes between the end of a bank's rows and the next bank at 0. The
    // layout must place every row inside m.length, since the writes below are unchecked.
    Bytes data(m.length, 0);
    for (int y = 0; y < m.rows; ++y)
        for (int k = 0; k < m.bytesPerRow; ++k)
            data[m.rowOffset(y) + k] = patternByte(y, k);
    // The length field counts the data alone, without these 7 bytes.
    Bytes file = header(0xFD, m.segment, 0, m.length);
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

// The companion file: the screen block of the whole screen; in planar modes the one source
// file wrote the same bytes into every plane.
Bytes expectedCompanion(const ModeLayout& m, unsigned widthBits) {
    // The block opens with two 16-bit words: the bits in one row of one plane, then the number of
    // rows. Mode 13 has 320 pixels of 8 bits, 2560 = 0x0A00, stored as 00 0A, and 200 rows, stored
    // as C8 00.
    Bytes block = {std::uint8_t(widthBits & 0xFF), std::uint8_t(widthBits >> 8),
                   std::uint8_t(m.rows & 0xFF), std::uint8_t(m.rows >> 8)};
    // Planes are interleaved by row: all planes of row 0 come before row 1. In mode 7 that makes 4
    // * 40 = 160 bytes for each pixel row.
    for (int y = 0; y < m.rows; ++y)
        for (int p = 0; p < m.planes; ++p)
            for (int k = 0; k < m.bytesPerRow; ++k)
                block.push_back(patternByte(y, k));
    // This length includes the two dimension words, so mode 13 gives 64000 + 4 = 64004, and 64011
    // bytes for the whole file.
    Bytes file = header(0xFD, 0x1C4A, 0, static_cast<unsigned>(block.size()));
    file.insert(file.end(), block.begin(), block.end());
    return file;
}

const std::string title = "\"" + std::string(23, ' ') +
                          "ZEL-Vortenza: QuAdRi SuOnAtI ~ ~ ~ :Eco-Lume!" + std::string(23, ' ') +
                          "\"\n";
// The transcript is compared byte for byte as UTF-8. In these literals the space after a hex
// escape also ends it; a following hex digit would be taken into the escape.
const std::string notices = "File Grafico-BasicSave da 'musicare': pelundo3.bsv\n\n"
                            "\"ANCHE DOPO la SCHERMATA, premi un tasto per continuare...\"\n"
                            "\"salver\xC3\xB2 lo stesso file con estensione .ZEL\"\n"
                            "\"ma, solo alla fine, scambier\xC3\xB2 i COLORI pari/dispari.\"\n";

// The transcript up to the display-mode switch (a form feed, as it clears the screen).
enum class Switch { Made, Refused };
// The notices are printed before the switch, so a refused mode still shows them and lacks only the
// closing form feed. What a test appends to this text is what the program printed after that
// point.
std::string transcriptUpToTheSwitch(const std::string& answer, Switch modeSwitch = Switch::Made) {
    return "\f\n" + title + "\n\n\nSchermo N\xC2\xB0 (1..2, 7..11, 13): " + answer + "\n" +
           notices + (modeSwitch == Switch::Made ? "\f" : "");
}

// The message varies with the error and the location with the statement that failed, so a test
// that matches this text also pins down where the run stopped.
std::string report(const std::string& message, const std::string& location) {
    return "\n" + message + " nel riga 0 del modulo PELUNDO3 all'indirizzo " + location + "\n";
}

struct HeadlessRun {
    testing_support::ProcessResult result;
    std::vector<std::filesystem::path> screens;
};

// Hidden: the system's font folder is covered by an empty one, in a mount namespace of the
// run's own.
enum class FontFolder { AsInstalled, Hidden };

// Runs the program in the scratch directory and collects its screen files. The keys are handed
// over as the process's input, which "--keys -" selects. The run must have created the screens
// folder, even when it stops early: directory_iterator throws if the folder is missing.
HeadlessRun runHeadless(const ScratchDirectory& dir, const std::string& keys, const char* adapter,
                        FontFolder fonts = FontFolder::AsInstalled) {
    HeadlessRun run;
    const std::vector<std::string> args = {
        "--keys",    "-",     "--dir",     dir.path().string(),
        "--adapter", adapter, "--screens", (dir / "screens").string()};
    if (fonts == FontFolder::AsInstalled) {
        run.result = runPelundo3(args, keys);
    } else {
        // The -r option maps the user to root inside the new namespace, which the mount needs, and
        // -m keeps that mount out of the rest of the system. In the script "hide-fonts" is $0 and
        // the font folder $1; shift drops the folder, so "$@" is the binary with its arguments.
        // The && chain keeps the program from starting if the folder is not really empty, and exec
        // makes the exit status the program's own.
        std::vector<std::string> hidden = {
            "-rm",
            "sh",
            "-c",
            "mount -t tmpfs none \"$1\" && test -z \"$(ls -A \"$1\")\" && shift && exec \"$@\"",
            "hide-fonts",
            PELUNDO3_FONT_DIR,
            PELUNDO3_BINARY};
        // Appended last, these follow the binary in "$@" and so become its arguments.
        hidden.insert(hidden.end(), args.begin(), args.end());
        run.result = testing_support::runProcess("/usr/bin/unshare", hidden, keys);
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir / "screens"))
        run.screens.push_back(entry.path());
    // Directory iteration has no defined order; sorting makes it the same in every run.
    std::sort(run.screens.begin(), run.screens.end());
    return run;
}

// The count comes first, so a missing screen fails instead of merely being compared less. A failed
// ASSERT returns from this helper only, and the caller carries on. Each golden name joins the
// run's name and the screen's file stem.
void expectScreens(const HeadlessRun& run, const std::string& name, std::size_t count) {
    ASSERT_EQ(run.screens.size(), count);
    for (const auto& screen : run.screens)
        EXPECT_TRUE(matchesGolden(screen, name + "-" + screen.stem().string()));
}

} // namespace

// The parameter pairs a layout with the row width in bits that the companion file must state. The
// plain TESTs that share this name do not use the fixture; these run under
// EveryModeThatSaves/ShownAndSaved.
class ShownAndSaved : public ::testing::TestWithParam<std::pair<ModeLayout, unsigned>> {};

TEST_P(ShownAndSaved, TheCompanionFileHoldsTheScreenAsShown) {
    const auto& [layout, widthBits] = GetParam();
    ScratchDirectory dir;
    Bytes source = sourcePicture(layout);
    writeFileBytes(dir / "PELUNDO3.BSV", source);
    std::string mode = std::to_string(layout.mode);
    // The first Enter ends the mode answer, the next two carry the run past the picture and the
    // save, and Ctrl+C interrupts it at the first question about the sounds.
    HeadlessRun run = runHeadless(dir, mode + "{Enter}{Enter}{Enter}{Ctrl+C}", layout.adapter);

    // An interruption by the user counts as a normal end.
    EXPECT_EQ(run.result.exitStatus, 0) << run.result.standardError;
    EXPECT_EQ(run.result.standardOutput,
              transcriptUpToTheSwitch(mode) + "\f\n\"Ho salvato lo schermo precedente...\"\n" +
                  "\"PELUNDO3 * quadri suonati * ZEL-Vortenza\"\n\n" +
                  "\"      IMPOSTAZIONE DEI SUONI:      \"\n\nColore del SILENZIO (sfondo): " +
                  "\n*Interruzione*\n");
    Bytes companion = readFileBytes(dir / "PELUNDO3.ZEL");
    Bytes expected = expectedCompanion(layout, widthBits);
    // Checked apart from the contents, so that a file of the wrong length is told from one with
    // wrong bytes.
    EXPECT_EQ(companion.size(), expected.size());
    EXPECT_TRUE(companion == expected) << "companion bytes differ";
    // The run must leave its source picture as it was.
    EXPECT_EQ(readFileBytes(dir / "PELUNDO3.BSV"), source);
    expectScreens(run, "mode" + mode + "-" + layout.adapter, 3);
}

// The width is that of a single plane: mode 1 has 320 pixels of 2 bits, 640, while mode 7 has 320
// pixels of 1 bit in each of 4 planes, 320. Mode 9 appears here with the EGA and its 2 planes;
// with the VGA's 4 planes it belongs to the runs that stop.
INSTANTIATE_TEST_SUITE_P(
    EveryModeThatSaves, ShownAndSaved,
    ::testing::Values(std::pair{ModeLayout{1, "vga", 0xB800, 80, 200, 2, 1, 0x4000}, 640u},
                      std::pair{ModeLayout{2, "vga", 0xB800, 80, 200, 2, 1, 0x4000}, 640u},
                      std::pair{ModeLayout{7, "vga", 0xA000, 40, 200, 1, 4, 8000}, 320u},
                      std::pair{ModeLayout{8, "vga", 0xA000, 80, 200, 1, 4, 16000}, 640u},
                      std::pair{ModeLayout{9, "ega", 0xA000, 80, 350, 1, 2, 28000}, 640u},
                      std::pair{ModeLayout{10, "vga", 0xA000, 80, 350, 1, 2, 28000}, 640u},
                      std::pair{ModeLayout{11, "vga", 0xA000, 80, 480, 1, 1, 38400}, 640u},
                      std::pair{ModeLayout{13, "vga", 0xA000, 320, 200, 1, 1, 64000}, 2560u}),
    [](const auto& info) {
        // Gives names such as Mode9_ega; they must be unique within the suite and hold only
        // letters, digits and underscores.
        return "Mode" + std::to_string(info.param.first.mode) + "_" + info.param.first.adapter;
    });

// Spells out the first 11 bytes as literals, independent of the helpers that build the expected
// files elsewhere. After the signature, segment and offset, 04 FA is the length 64004, 00 0A the
// width 2560 and C8 00 the 200 rows.
TEST(ShownAndSaved, ModeThirteenCompanionFileHasTheDocumentedHeader) {
    ScratchDirectory dir;
    writeFileBytes(dir / "PELUNDO3.BSV", sourcePicture({13, "vga", 0xA000, 320, 200, 1, 1, 64000}));
    runHeadless(dir, "13{Enter}{Enter}{Enter}{Ctrl+C}", "vga");
    Bytes companion = readFileBytes(dir / "PELUNDO3.ZEL");
    // Must be an ASSERT: the next check reads 11 bytes, which a missing or short file would not
    // have.
    ASSERT_EQ(companion.size(), 64011u);
    EXPECT_EQ(Bytes(companion.begin(), companion.begin() + 11),
              (Bytes{0xFD, 0x4A, 0x1C, 0x00, 0x00, 0x04, 0xFA, 0x00, 0x0A, 0xC8, 0x00}));
}

// The glyphs are built into the binary: with the font folder hidden the screens are the same,
// in the start text mode (8x16 cells) and in modes of 8x8 and 8x14 cells.
TEST(ShownAndSaved, TheScreensNeedNoFontFolder) {
    // A trial run of the same unshare options; systems that forbid them to ordinary users skip the
    // test instead of failing it.
    if (testing_support::runProcess("/usr/bin/unshare", {"-rm", "true"}).exitStatus != 0)
        GTEST_SKIP() << "this system gives the test no mount namespace to hide the fonts in";
    // The names are those the parameterised test builds for these modes, so both tests compare
    // with the same golden screens.
    for (const auto& [layout, name] :
         {std::pair{ModeLayout{13, "vga", 0xA000, 320, 200, 1, 1, 64000}, "mode13-vga"},
          std::pair{ModeLayout{10, "vga", 0xA000, 80, 350, 1, 2, 28000}, "mode10-vga"}}) {
        ScratchDirectory dir;
        writeFileBytes(dir / "PELUNDO3.BSV", sourcePicture(layout));
        std::string mode = std::to_string(layout.mode);
        HeadlessRun run = runHeadless(dir, mode + "{Enter}{Enter}{Enter}{Ctrl+C}", layout.adapter,
                                      FontFolder::Hidden);
        EXPECT_EQ(run.result.exitStatus, 0) << run.result.standardError;
        // Silence is required too: the program may not warn about the folder, and a complaint from
        // the mount would show up here.
        EXPECT_EQ(run.result.standardError, "");
        expectScreens(run, name, 3);
    }
}

// One run that ends in an error report. The answer need not match the picture's mode: answers 0
// and -1 use a mode 13 picture. The adapter for the run is the member here, so the one inside
// picture stays empty.
struct StoppedRun {
    const char* name;
    std::string answer;
    const char* adapter;
    ModeLayout picture;
    std::string reportText;
    std::size_t screens;
    // Only the refused answer has to name this; the other rows rely on the default.
    Switch modeSwitch = Switch::Made;
};

class StopsWithItsReport : public ::testing::TestWithParam<StoppedRun> {};

// Uses the same keys as a run that saves, so the difference in outcome comes from the mode and
// adapter. The report must be the last output, no companion file may exist, and the source must be
// unchanged.
TEST_P(StopsWithItsReport, BeforeAnyCompanionFile) {
    const StoppedRun& c = GetParam();
    ScratchDirectory dir;
    Bytes source = sourcePicture(c.picture);
    writeFileBytes(dir / "PELUNDO3.BSV", source);
    HeadlessRun run = runHeadless(dir, c.answer + "{Enter}{Enter}{Enter}{Ctrl+C}", c.adapter);
    EXPECT_EQ(run.result.exitStatus, 1); // the report ends the run as a failure
    EXPECT_EQ(run.result.standardOutput,
              transcriptUpToTheSwitch(c.answer, c.modeSwitch) + c.reportText);
    EXPECT_FALSE(std::filesystem::exists(dir / "PELUNDO3.ZEL"));
    EXPECT_EQ(readFileBytes(dir / "PELUNDO3.BSV"), source);
    expectScreens(run, c.name, c.screens);
}

// The geometry table gives 125284 snapshot bytes for answer 3 and 128004 for answer 4, both above
// 65535, the most a 16-bit length can state. For answer 9 it gives 56004, enough for two planes,
// while the VGA's four need 4 + 80 * 350 * 4 = 112004. The two overflows leave three screens, the
// other rows two.
INSTANTIATE_TEST_SUITE_P(ModesThatCannotSave, StopsWithItsReport,
                         ::testing::Values(
                             // Both captures fit; the count of the first save does not.
                             StoppedRun{"mode3-hercules",
                                        "3",
                                        "hercules",
                                        {3, "", 0xB000, 90, 348, 4, 1, 0x8000},
                                        report("Overflow", "0023:0001"),
                                        3},
                             StoppedRun{"mode4-olivetti",
                                        "4",
                                        "olivetti",
                                        {4, "", 0xB800, 80, 400, 4, 1, 0x8000},
                                        report("Overflow", "0023:0001"),
                                        3},
                             // Sixteen colours in 640x350 make a block larger than the buffer.
                             StoppedRun{"mode9-vga",
                                        "9",
                                        "vga",
                                        {9, "", 0xA000, 80, 350, 1, 4, 28000},
                                        report("Chiamata di funzione non lecita", "0020:0006"),
                                        2},
                             // The text mode has no pixels to capture.
                             StoppedRun{"mode0-vga",
                                        "0",
                                        "vga",
                                        {13, "", 0xA000, 320, 200, 1, 1, 64000},
                                        report("Chiamata di funzione non lecita", "0020:0006"),
                                        2},
                             StoppedRun{"negative-vga",
                                        "-1",
                                        "vga",
                                        {13, "", 0xA000, 320, 200, 1, 1, 64000},
                                        report("Chiamata di funzione non lecita", "0018:0003"),
                                        2,
                                        Switch::Refused}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             // Test names may not contain hyphens, but the golden files keep them,
                             // so only this copy is changed.
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// Varies a good mode 13 file in one respect at a time. The header's length decides how much is
// loaded: extra bytes are ignored and length 0 loads nothing, but a file shorter than its header
// promises is an error. The signature byte is not required.
TEST(SourceFiles, OddSourcesLoadAsTheFileSays) {
    const ModeLayout mode13{13, "vga", 0xA000, 320, 200, 1, 1, 64000};
    Bytes full = sourcePicture(mode13);
    struct Case {
        const char* name;
        Bytes source;
        bool saves; // else stops with error 54 after the switch
        bool blank; // the screen stays colour 0
    };
    Bytes unsigned_ = full;
    unsigned_[0] = 0x00;
    Bytes trailing = full;
    trailing.insert(trailing.end(), 100, 0xEE);
    Bytes empty = header(0xFD, 0xA000, 0, 0);
    // The header still promises 64000 bytes, but only 1000 follow it.
    Bytes shortData(full.begin(), full.begin() + 7 + 1000);
    // Ends after the offset word, so the length field is missing altogether.
    Bytes shortHeader(full.begin(), full.begin() + 5);
    for (const Case& c :
         {Case{"no signature", unsigned_, true, false},
          Case{"bytes after the data", trailing, true, false}, Case{"length 0", empty, true, true},
          Case{"data cut short", shortData, false, false},
          Case{"header cut short", shortHeader, false, true}}) {
        SCOPED_TRACE(c.name);
        ScratchDirectory dir;
        writeFileBytes(dir / "PELUNDO3.BSV", c.source);
        // An older, longer companion file is replaced by one of exactly the new length.
        writeFileBytes(dir / "PELUNDO3.ZEL", Bytes(70000, 0x55));
        HeadlessRun run = runHeadless(dir, "13{Enter}{Enter}{Enter}{Ctrl+C}", "vga");
        // The interruption ends a run that saves; error 54's report is a failure.
        EXPECT_EQ(run.result.exitStatus, c.saves ? 0 : 1);
        Bytes companion = readFileBytes(dir / "PELUNDO3.ZEL");
        if (c.saves) {
            Bytes expected = expectedCompanion(mode13, 2560);
            // Skips the 7 header bytes and the 4 bytes of width and rows, which stay the same for
            // a blank screen; only the pixels become 0.
            if (c.blank)
                std::fill(expected.begin() + 11, expected.end(), 0);
            EXPECT_TRUE(companion == expected);
        } else {
            EXPECT_EQ(companion, Bytes(70000, 0x55)); // never touched
            // The form feed in front of the report shows that the mode switch had been made before
            // the load failed. Both cut files must stop at the same location.
            EXPECT_NE(run.result.standardOutput.find(
                          "\f\nErrata modalit\xC3\xA0 di accesso al file nel riga 0 del modulo "
                          "PELUNDO3 all'indirizzo 0019:000A\n"),
                      std::string::npos)
                << run.result.standardOutput;
        }
        EXPECT_EQ(readFileBytes(dir / "PELUNDO3.BSV"), c.source);
    }
}
