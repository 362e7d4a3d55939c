/*
 * Feeds scripts and command lines to their parsers and compares the results with literal
 * expectations. Scripts that must parse go through parse(), and keyTexts() drops the timing where
 * only the texts matter. Refused scripts call parseKeyScript directly, because there the error
 * text is what is compared. One script is read into both result containers, which must agree key
 * by key. For the command line, a result that tests false means carry on, and 2 means refused with
 * a message on the error stream.
 */
#include "host/common/command_line.h"
#include "host/common/key_script.h"
#include "platform/console/keyboard.h"

#include <gtest/gtest.h>

#include <sstream>

using hostio::KeyTiming;
using hostio::parseKeyScript;
using hostio::ScriptKey;

namespace {

// A refusal is recorded as a failure and the test goes on with the keys collected so far, since
// gtest's ASSERT macros cannot be used in a function that returns a value. Callers that index the
// result check its size first.
std::vector<ScriptKey> parse(std::string_view text) {
    std::vector<ScriptKey> keys;
    std::string error;
    EXPECT_TRUE(parseKeyScript(text, keys, error)) << error;
    return keys;
}

std::vector<std::string> keyTexts(const std::vector<ScriptKey>& keys) {
    std::vector<std::string> texts;
    for (const ScriptKey& key : keys)
        texts.push_back(key.key);
    return texts;
}

} // namespace

TEST(KeyScript, CharactersAndNamedKeysBecomeKeyTexts) {
    // The newline and tab after b yield no key, while the space after a does, so just two spaces
    // are expected. Braces are written inside braces: {{} gives "{" and {}} gives "}".
    auto keys = parse("5{Enter}a b\n\t{Space}{Esc}{F1}{F12}{Left}{Del}{Ctrl+C}{{}{}}");
    // Keys without a character are two bytes, the first of them zero. Their strings need the
    // explicit length 2, or construction would stop at the zero and give an empty text.
    std::vector<std::string> expected = {"5",
                                         "\r",
                                         "a",
                                         " ",
                                         "b",
                                         " ",
                                         "\x1b",
                                         std::string("\0;", 2),
                                         std::string("\0\x86", 2),
                                         std::string("\0K", 2),
                                         std::string("\0S", 2),
                                         "\x03",
                                         "{",
                                         "}"};
    EXPECT_EQ(keyTexts(keys), expected);
    for (const ScriptKey& key : keys)
        EXPECT_EQ(key.timing, KeyTiming::Untimed);
}

TEST(KeyScript, Utf8CharactersAreTranslatedToCodePage437) {
    auto keys = parse("\xC3\xB2\xC2\xB0\xC3\xA0"); // ò ° à
    EXPECT_EQ(keyTexts(keys), (std::vector<std::string>{"\x95", "\xF8", "\x85"}));
}

TEST(KeyScript, TimingTokensTimeTheKeysAfterThem) {
    // {at 2.5} holds for both a and b, whereas the half second of {wait 0.5} is spent on c alone
    // and d follows with 0.
    auto keys = parse("1{at 2.5}ab{wait 0.5}cd{untimed}e");
    ASSERT_EQ(keys.size(), 6u);
    EXPECT_EQ(keys[0].timing, KeyTiming::Untimed);
    EXPECT_EQ(keys[1].timing, KeyTiming::At);
    EXPECT_DOUBLE_EQ(keys[1].seconds, 2.5);
    EXPECT_EQ(keys[2].timing, KeyTiming::At);
    EXPECT_DOUBLE_EQ(keys[2].seconds, 2.5);
    EXPECT_EQ(keys[3].timing, KeyTiming::AfterPrevious);
    EXPECT_DOUBLE_EQ(keys[3].seconds, 0.5);
    // The keys after the first one of a {wait} come at that same time.
    EXPECT_EQ(keys[4].timing, KeyTiming::AfterPrevious);
    EXPECT_DOUBLE_EQ(keys[4].seconds, 0);
    EXPECT_EQ(keys[5].timing, KeyTiming::Untimed);
}

TEST(KeyScript, MalformedScriptsAreRefusedWithTheLine) {
    struct Case {
        const char* text;
        const char* reason;
    };
    // A sign is refused even where the value would be in range, as in -0 and +1, and so is
    // hexadecimal.
    const char* badTime = "needs a time from 0 to 10000000 seconds";
    for (const Case& c : {
             Case{"ab\n{Bogus}", "line 2: unknown token {Bogus}"},
             Case{"{Enter", "line 1: unclosed '{'"},
             Case{"a{}b", "line 1: unknown token {}"},
             Case{"{at -1}", badTime},
             Case{"{at x}", badTime},
             Case{"{wait -0}", badTime},
             Case{"{at inf}", badTime},
             Case{"{at nan}", badTime},
             Case{"{wait 1e308}", badTime},
             Case{"{at 10000000.5}", badTime},
             Case{"{at 0x10}", badTime},
             Case{"{wait +1}", badTime},
             Case{"\xE2\x82", "not UTF-8"},
             Case{"\xC0\xAF", "not UTF-8"},         // an overlong "/" (the stop key)
             Case{"\xE0\x80\xAF", "not UTF-8"},     // the same in three bytes
             Case{"\xF0\x80\x80\xAF", "not UTF-8"}, // and in four
             Case{"\xED\xA0\x80", "not UTF-8"},     // a surrogate
             Case{"\xF4\x90\x80\x80", "not UTF-8"}, // past U+10FFFF
             Case{"\xE2\x82\xAC", "outside code page 437"},
         }) {
        std::vector<ScriptKey> keys;
        std::string error;
        EXPECT_FALSE(parseKeyScript(c.text, keys, error)) << c.text;
        // A substring search, so a reason may leave out the "line N:" prefix.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(KeyScript, TimesUpToTheLimitAreAccepted) {
    // The limit itself is allowed; 10000000.5 is refused above. A missing leading digit and an
    // exponent are both accepted.
    auto keys = parse("{at 10000000}a{wait 0}b{wait .5}c{at 1e3}d");
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_DOUBLE_EQ(keys[0].seconds, 1e7);
    EXPECT_DOUBLE_EQ(keys[2].seconds, 0.5);
    EXPECT_DOUBLE_EQ(keys[3].seconds, 1000);
}

TEST(KeyScript, TheCompactScriptGivesBackEveryKeyWithItsTiming) {
    // Mixes two-byte keys, all three timings, several keys after one wait, and two waits in a row.
    const std::string text = "1{Left}{at 2.5}ab{F12}{wait 0.5}cd{wait 0.5}{wait 1}e{untimed}f";
    std::vector<ScriptKey> expected = parse(text);
    hostio::KeyScript compact;
    std::string error;
    ASSERT_TRUE(parseKeyScript(text, compact, error)) << error;
    ASSERT_EQ(compact.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(compact[i].key, expected[i].key) << i;
        EXPECT_EQ(compact[i].timing, expected[i].timing) << i;
        EXPECT_EQ(compact[i].seconds, expected[i].seconds) << i;
    }
}

TEST(CommandLine, OptionsConfigureTheMachineAndOutputs) {
    hostio::CommandLine options;
    std::ostringstream out, err;
    // Values may follow "=" or come as the next argument, and a lone "-" counts as a value. This
    // must be an ASSERT because the paths are dereferenced below.
    ASSERT_FALSE(hostio::parseCommandLine({"--keys", "-", "--wav=out.wav", "--tones", "t.txt",
                                           "--screens", "s", "--adapter", "ega", "--dir", "d"},
                                          options, out, err))
        << err.str();
    EXPECT_TRUE(options.headless); // implied by --keys
    EXPECT_EQ(*options.keysPath, "-");
    EXPECT_EQ(*options.wavPath, "out.wav");
    EXPECT_EQ(options.adapter, platform::Adapter::Ega);
    EXPECT_EQ(*options.directory, "d");
}

TEST(CommandLine, BadOptionsAreRefused) {
    // In turn: an unknown option, a missing value, an unknown adapter, a value given to a plain
    // switch, and an empty path. The first list spells out its type because none can be deduced
    // from the bare braces after it.
    for (std::vector<std::string> args : {std::vector<std::string>{"--bogus"},
                                          {"--wav"},
                                          {"--adapter", "amiga"},
                                          {"--headless=yes"},
                                          {"--keys", ""}}) {
        hostio::CommandLine options;
        std::ostringstream out, err;
        EXPECT_EQ(hostio::parseCommandLine(args, options, out, err), 2) << args[0];
        EXPECT_FALSE(err.str().empty());
    }
}
