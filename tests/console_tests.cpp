// The console as the program uses it: line output with its line-break rule, wrapping and
// scrolling, the line editor's screen and transcript echo, and the prompts' answer rules.

#include "host/common/key_script.h"
#include "host/headless/headless_host.h"
#include "platform/base/errors.h"
#include "platform/base/host.h"
#include "platform/console/console.h"
#include "platform/display/display.h"
#include "platform/machine/machine.h"
#include "support/attached_machine.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace platform;

namespace {

// A fresh machine on a headless host that types the given key script.
class ConsoleRun : public testing_support::HeadlessMachineTest {
  protected:
    static int column() { return cursorPosition().column; }
    static int row() { return cursorPosition().row; }
    // The character at a cell of the start text mode (character and attribute bytes).
    static char cell(int column, int row) {
        return static_cast<char>(display().plane(0)[(row * 80 + column) * 2]);
    }
    static std::string screenRow(int row, int from, int count) {
        std::string text;
        for (int c = from; c < from + count; ++c)
            text += cell(c, row);
        return text;
    }
};

const std::string prompt = "Schermo N\xF8 (1..2, 7..11, 13): ";
const std::string promptUtf8 = "Schermo N\xC2\xB0 (1..2, 7..11, 13): ";

} // namespace

TEST_F(ConsoleRun, ClearScreenIsAFormFeedAndHomesTheCursor) {
    start();
    writeText("abc\nde");
    clearScreen();
    EXPECT_EQ(transcript(), "abc\nde\f");
    EXPECT_EQ(column(), 0);
    EXPECT_EQ(row(), 0);
    EXPECT_EQ(cell(0, 0), ' ');
}

TEST_F(ConsoleRun, PrintLineBreaksFirstOnlyWhenTheTextDoesNotFitTheRestOfTheLine) {
    struct Case {
        int startColumn;
        std::size_t length;
        bool breakFirst;
        int endRow;
    };
    const Case cases[] = {
        {0, 100, false, 2}, // at a line start: no break, the text wraps
        {70, 10, false, 1}, // fills the line exactly: its own line break makes no empty row
        {70, 11, true, 2},  {70, 0, false, 1}, {79, 1, false, 1},
    };
    for (const Case& c : cases) {
        start();
        writeText(std::string(c.startColumn, '.'));
        printLine(std::string(c.length, 'x'));
        EXPECT_EQ(transcript(), std::string(c.startColumn, '.') + (c.breakFirst ? "\n" : "") +
                                    std::string(c.length, 'x') + "\n")
            << c.startColumn << "+" << c.length;
        EXPECT_EQ(row(), c.endRow) << c.startColumn << "+" << c.length;
        EXPECT_EQ(column(), 0);
    }
}

TEST_F(ConsoleRun, QuotedTitleWrapsItsLastSpacesAndClosingQuote) {
    start();
    writeQuotedLine(std::string(23, ' ') + std::string(45, 'T') + std::string(23, ' '));
    EXPECT_EQ(cell(79, 0), ' ');
    EXPECT_EQ(screenRow(1, 0, 13), std::string(12, ' ') + "\"");
    EXPECT_EQ(row(), 2);
    EXPECT_EQ(column(), 0);
}

TEST_F(ConsoleRun, FortyColumnModesWrapQuotedTextsLongerThan38) {
    start();
    setDisplayMode(1);
    EXPECT_EQ(column(), 0);
    EXPECT_EQ(row(), 0);
    writeQuotedLine(std::string(38, 'a'));
    EXPECT_EQ(row(), 1);
    writeQuotedLine(std::string(39, 'a'));
    EXPECT_EQ(row(), 3);
}

TEST_F(ConsoleRun, TheBottomLineScrollsTheScreen) {
    start();
    for (int line = 0; line < 30; ++line)
        printLine("riga " + std::to_string(line));
    EXPECT_EQ(row(), 24);
    EXPECT_EQ(screenRow(23, 0, 7), "riga 29");
    EXPECT_EQ(screenRow(0, 0, 6), "riga 6");
    writeText(std::string(85, 'w')); // wraps on the bottom line: one more scroll
    EXPECT_EQ(row(), 24);
    EXPECT_EQ(column(), 5);
    EXPECT_EQ(screenRow(0, 0, 6), "riga 7");
}

TEST_F(ConsoleRun, ModeSwitchPutsTheCursorTopLeft) {
    start();
    writeText(std::string(300, 'z'));
    setDisplayMode(13);
    EXPECT_EQ(column(), 0);
    EXPECT_EQ(row(), 0);
}

// Each case: the keys typed, the answer the editor returns, the echo in the transcript.
TEST_F(ConsoleRun, LineEditorEditsAndEchoesLikeATerminal) {
    struct Case {
        const char* keys;
        const char* answer;
        const char* echo;
    };
    const Case cases[] = {
        {"13{Enter}", "13", "13\n"},
        {"ab{Backspace}c{Enter}", "ac", "ab\b \bc\n"},
        {"{Backspace}{Left}{Del}{Right}x{Enter}", "x", "x\n"},
        {"abc{Left}{Left}X{Enter}", "aXbc", "abc\b\bXbc\b\bbc\n"},
        {"abc{Home}{Del}{End}d{Enter}", "bcd", "abc\b\b\bbc \b\b\bbcd\n"},
        {"abc{Left}{Backspace}{Enter}", "ac", "abc\b\bc \b\bc\n"},
        {"a{Left}{Right}{Right}b{Enter}", "ab", "a\bab\n"},
        {"{Up}{Down}{Esc}{Tab}{F1}{PgUp}{Ins}q{Enter}", "q", "q\n"},
        {"\xC3\xB2{Enter}", "\x95", "\x95\n"}, // a typed accent is the CP437 byte
    };
    for (const Case& c : cases) {
        start(c.keys);
        writeText("> ");
        EXPECT_EQ(promptText(""), c.answer) << c.keys;
        EXPECT_EQ(transcript(), "> " + cp437ToUtf8(c.echo)) << c.keys;
        EXPECT_EQ(screenRow(0, 0, 2 + std::string(c.answer).size() + 1),
                  "> " + std::string(c.answer) + " ")
            << c.keys;
        EXPECT_EQ(row(), 1);
        EXPECT_EQ(column(), 0);
    }
}

TEST_F(ConsoleRun, LineEditorFollowsTheLineAcrossRowsAndScrolling) {
    // A 30-character prompt in a 40-column mode on the bottom row: the answer wraps and
    // scrolls; editing at its start redraws both rows.
    start(std::string(15, 'k') + "{Home}{Del}{Del}A{End}{Enter}");
    setDisplayMode(7);
    for (int line = 0; line < 24; ++line)
        writeText("\n");
    EXPECT_EQ(promptText(std::string(30, 'p')), "A" + std::string(13, 'k'));
    EXPECT_EQ(row(), 24);
    EXPECT_EQ(column(), 0);

    start(std::string(10, 'k') + "{Backspace}{Enter}"); // the answer fills the row exactly
    setDisplayMode(7);
    EXPECT_EQ(promptText(std::string(30, 'p')), std::string(9, 'k'));
    EXPECT_EQ(row(), 1);
}

TEST_F(ConsoleRun, LongAnswersStopAt255Characters) {
    start(std::string(300, '7') + "{Enter}");
    EXPECT_EQ(promptText(""), std::string(255, '7'));
    EXPECT_EQ(transcript(), std::string(255, '7') + "\n");
}

TEST_F(ConsoleRun, PromptNumberAsksAgainAfterExtraTextAndOverflow) {
    start("12abc{Enter}1E39{Enter}  -2.5e1  {Enter}");
    EXPECT_EQ(promptNumber(prompt), -25.0f);
    EXPECT_EQ(transcript(), promptUtf8 + "12abc\n\nRicominciare da capo\n" + promptUtf8 +
                                "1E39\n\nOverflow\nRicominciare da capo\n" + promptUtf8 +
                                "  -2.5e1  \n");
}

TEST_F(ConsoleRun, PromptNumberEmptyAnswerIsZero) {
    start("{Enter}");
    EXPECT_EQ(promptNumber("N: "), 0.0f);
    EXPECT_EQ(transcript(), "N: \n");
}

TEST_F(ConsoleRun, PromptTextAsksAgainWhenACommaFollows) {
    start("s,n{Enter}  \"a, b\"  {Enter}");
    EXPECT_EQ(promptText("? "), "a, b");
    EXPECT_EQ(transcript(), "? s,n\n\nRicominciare da capo\n?   \"a, b\"  \n");
}

TEST_F(ConsoleRun, CtrlCAtThePromptInterruptsAfterTheAnswersSoFar) {
    start("5{Enter}12{Enter}13.5{Enter}{Ctrl+C}");
    std::vector<float> answers;
    EXPECT_THROW(
        {
            for (;;)
                answers.push_back(promptNumber(prompt));
        },
        ProgramExit);
    EXPECT_EQ(answers, (std::vector<float>{5, 12, 13.5f}));
    EXPECT_EQ(transcript(), promptUtf8 + "5\n" + promptUtf8 + "12\n" + promptUtf8 + "13.5\n" +
                                promptUtf8 + "\n*Interruzione*\n");
}

TEST_F(ConsoleRun, CtrlCInsideAnAnswerKeepsWhatWasTyped) {
    start("123{Home}{Ctrl+C}");
    EXPECT_THROW((void)promptNumber("N: "), ProgramExit);
    EXPECT_EQ(transcript(), "N: 123\b\b\b123\n*Interruzione*\n");
}
