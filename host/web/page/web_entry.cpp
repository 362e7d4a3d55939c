// What the page's script calls: preparing the picture file from our sample or from a chosen
// file, and running the program on it. The program's current directory is /run, the outputs
// go to /out (both in the page's memory).

#include "compose/composition.h"
#include "compose/music_terms.h"
#include "host/common/command_line.h"
#include "host/common/key_script.h"
#include "host/common/run_program.h"
#include "host/common/screen_scaling.h"
#include "host/web/page/key_names.h"
#include "host/web/page/web_host.h"
#include "picture/memory_image_file.h"
#include "picture/picture_import.h"
#include "picture/picture_reader.h"
#include "picture/sample_picture.h"
#include "picture/tool_modes.h"
#include "platform/base/attached_host.h"
#include "util/whole_file.h"

#include <emscripten.h>
#include <stb_image.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <sys/stat.h>

namespace {

const std::filesystem::path runDirectory = "/run";
const std::filesystem::path sourcePath = runDirectory / "PELUNDO3.BSV";
const std::filesystem::path companionPath = runDirectory / "PELUNDO3.ZEL";
const std::filesystem::path wavPath = "/out/pelundo3.wav";
const std::filesystem::path midiPath = "/out/pelundo3.mid";

// Pictures larger than this are refused before decoding: their pixels would not fit in the
// page's memory beside the import's working copies.
constexpr long long maxPicturePixels = 36'000'000;

std::string lastMessage;

std::string tooManyPixels(int width, int height) {
    return "This picture is too large (" + std::to_string(width) + " x " + std::to_string(height) +
           " pixels): the page takes at most " + std::to_string(maxPicturePixels / 1'000'000) +
           " million pixels. Scale it down in a picture editor and choose it again.";
}

constexpr const char* tooLargeForMemory =
    "This picture is too large for the page's memory: scale it down and choose it again.";

const char* answer(std::string message) {
    lastMessage = std::move(message);
    return lastMessage.c_str();
}

bool prepareDirectories(std::string& error) {
    // The usual file-creation mask: the runtime starts with 0777, which would make every new
    // file unreadable in the page's file system (it checks permissions).
    ::umask(022);
    std::error_code ec;
    std::filesystem::create_directories(runDirectory, ec);
    std::filesystem::create_directories(wavPath.parent_path(), ec);
    if (ec)
        error = "cannot prepare the page's files: " + ec.message();
    return !ec;
}

// The adapter a mode is played on: mode 9 on an EGA, whose 4-colour mode 9 fits a snapshot (the
// VGA's 16-colour one does not); every other mode on the first adapter that has it.
bool adapterForPlaying(int mode, platform::Adapter& adapter, std::string& error) {
    if (mode == 9) {
        adapter = platform::Adapter::Ega;
        return true;
    }
    return picture::chooseAdapter(mode, std::nullopt, adapter, error);
}

// music: the music halftone (as pelundo3-import --music) instead of the nearest colours.
const char* importInto(const hostio::RgbaImage& picture, int mode, int music) {
    platform::Adapter adapter;
    std::string error;
    if (!picture::isKnownMode(mode) || !adapterForPlaying(mode, adapter, error))
        return answer(error.empty() ? "no such display mode" : error);
    picture::ImportChoices choices;
    if (music)
        choices.mapping = picture::Mapping::MusicHalftone;
    picture::ImportedPicture imported = picture::importPicture(picture, adapter, mode, choices);
    if (!prepareDirectories(error) ||
        !hostio::writeWholeFile(sourcePath, picture::encodeMemoryImage(imported.file), error))
        return answer(error);
    return answer("");
}

// The size a picture file claims, from its header alone. A PNG's is read here, since the
// decoder's own header check refuses sizes it could not decode without saying why.
bool pictureSize(const std::vector<unsigned char>& bytes, int& width, int& height) {
    static const unsigned char pngStart[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                                             0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    if (bytes.size() >= 24 && std::equal(std::begin(pngStart), std::end(pngStart), bytes.begin())) {
        auto big32 = [&](std::size_t at) {
            return std::uint32_t(bytes[at]) << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 |
                   bytes[at + 3];
        };
        width = static_cast<int>(std::min<std::uint32_t>(big32(16), 0x7FFFFFFF));
        height = static_cast<int>(std::min<std::uint32_t>(big32(20), 0x7FFFFFFF));
        return true;
    }
    int channels = 0;
    return bytes.size() < 0x7FFFFFFF &&
           stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height,
                                 &channels);
}

bool readWholeFile(const std::filesystem::path& path, std::vector<unsigned char>& bytes) {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return in.good() || in.eof();
}

// A chosen picture file (its bytes already read), read as the import tool reads it. "" or a
// message for the user.
std::string readChosenPicture(const char* path, const std::vector<unsigned char>& bytes,
                              hostio::RgbaImage& picture) {
    int width = 0;
    int height = 0;
    if (pictureSize(bytes, width, height) &&
        static_cast<long long>(width) * height > maxPicturePixels)
        return tooManyPixels(width, height);
    std::string error;
    if (!picture::readPicture(path, picture, error)) {
        if (error.find("is not a picture that can be read") != std::string::npos)
            return "This is not a picture that pelundo3 reads: choose a PNG, JPEG, GIF or BMP "
                   "picture, or a screen file.";
        return "This picture cannot be read: it may be damaged or truncated. Open it in a "
               "picture viewer and save it again, or choose another picture.";
    }
    return "";
}

// width x height RGBA pixels the page decoded itself. "" or a message for the user.
std::string pictureOfPixels(const unsigned char* rgba, int width, int height,
                            hostio::RgbaImage& picture) {
    if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > maxPicturePixels)
        return tooManyPixels(width, height);
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(std::size_t(width) * height);
    std::memcpy(picture.pixels.data(), rgba, picture.pixels.size() * 4);
    return "";
}

} // namespace

extern "C" {

// Our sample picture for the mode, as the import tool makes it. "" or the reason it failed.
EMSCRIPTEN_KEEPALIVE const char* pelundo3_prepare_sample(int mode, int music) {
    try {
        platform::Adapter adapter;
        std::string error;
        if (!adapterForPlaying(mode, adapter, error))
            return answer(error);
        platform::Display modeDisplay(adapter);
        modeDisplay.setMode(mode);
        return importInto(
            picture::drawSamplePicture(modeDisplay.info().width, modeDisplay.info().height), mode,
            music);
    } catch (const std::bad_alloc&) {
        return answer("not enough memory to draw the sample picture");
    }
}

// A chosen file: a PNG, JPEG, GIF or BMP picture is imported for the mode; a memory-image
// file (a ready screen file) is taken as it is. "" or a message for the user.
EMSCRIPTEN_KEEPALIVE const char* pelundo3_prepare_file(const char* path, int mode, int music) {
    try {
        std::vector<unsigned char> bytes;
        if (!readWholeFile(path, bytes))
            return answer(
                "The file could not be read: it may have been moved or deleted. Choose it "
                "again, or copy it to this device first.");
        if (!bytes.empty() && bytes[0] == 0xFD) {
            picture::MemoryImage image;
            std::string error;
            if (!picture::readMemoryImage(path, image, error))
                return answer("This screen file is damaged: it is shorter than its header says. "
                              "Make it again with pelundo3-import, or choose a picture.");
            if (!prepareDirectories(error) ||
                !hostio::writeWholeFile(sourcePath, picture::encodeMemoryImage(image), error))
                return answer(error);
            return answer("");
        }
        hostio::RgbaImage picture;
        std::string message = readChosenPicture(path, bytes, picture);
        if (!message.empty())
            return answer(message);
        return importInto(picture, mode, music);
    } catch (const std::bad_alloc&) {
        return answer(tooLargeForMemory);
    }
}

// A picture the page decoded itself (JPEG, with the browser's decoder): width x height RGBA
// pixels, imported for the mode as a chosen file is. "" or a message for the user.
EMSCRIPTEN_KEEPALIVE const char* pelundo3_prepare_pixels(const unsigned char* rgba, int width,
                                                         int height, int mode, int music) {
    try {
        hostio::RgbaImage picture;
        std::string message = pictureOfPixels(rgba, width, height, picture);
        if (!message.empty())
            return answer(message);
        return importInto(picture, mode, music);
    } catch (const std::bad_alloc&) {
        return answer(tooLargeForMemory);
    }
}

// The last composition's answers ("13,0,ASLRRS"), key script and report, for the page.
std::string composedAnswers;
std::string composedKeyScript;
std::string composedReport;

// The longest melody file taken, as the composer tool takes.
constexpr std::size_t maxMelodyBytes = std::size_t{16} << 20;

// A composed picture for the mode: from the melody file at melodyPath ("" for none) and a
// picture, either the file at picturePath or width x height RGBA pixels the page decoded (no
// picture: "" and null). scale and key are the composer's names; tempo in beats a minute (0:
// the default, or the melody file's own); once: the melody once, the rest as short as it goes.
// "" or a message for the user; the answers, key script and report then in
// pelundo3_composed_answers(), _key_script() and _report().
EMSCRIPTEN_KEEPALIVE const char*
pelundo3_prepare_composed(const char* melodyPath, const char* picturePath,
                          const unsigned char* rgba, int width, int height, int mode,
                          const char* scale, const char* key, double tempo, int once) {
    composedAnswers.clear();
    composedKeyScript.clear();
    composedReport.clear();
    try {
        compose::ComposeRequest request;
        request.mode = mode;
        std::string error;
        if (!compose::playsMode(mode) || !adapterForPlaying(mode, request.adapter, error))
            return answer("The composer makes pictures for the modes 1, 2, 7 to 11 and 13: "
                          "choose one of them.");
        const auto steps = compose::scaleSteps(scale);
        const auto keyNote = compose::keyOf(key);
        if (!steps || !keyNote)
            return answer("Choose a scale and a key from the lists.");
        request.scale = *steps;
        request.key = *keyNote;
        if (tempo != 0) {
            if (!(tempo >= 10 && tempo <= 600))
                return answer("The tempo is 10 to 600 beats a minute: correct it, or leave it "
                              "empty for the melody's own.");
            request.tempo = tempo;
        }
        request.after = once ? compose::AfterMelody::Shortest : compose::AfterMelody::Repeat;
        const bool melody = melodyPath && *melodyPath;
        if (melody) {
            std::vector<unsigned char> bytes;
            if (!readWholeFile(melodyPath, bytes))
                return answer("The melody file could not be read: choose it again.");
            if (bytes.size() > maxMelodyBytes)
                return answer("This melody file is larger than 16 MB: it is no melody the "
                              "composer takes. Choose a MIDI file.");
            request.midi.assign(bytes.begin(), bytes.end());
        }
        if (picturePath && *picturePath) {
            std::vector<unsigned char> bytes;
            if (!readWholeFile(picturePath, bytes))
                return answer("The picture file could not be read: choose it again.");
            hostio::RgbaImage picture;
            std::string message = readChosenPicture(picturePath, bytes, picture);
            if (!message.empty())
                return answer(message);
            request.photo = std::move(picture);
        } else if (rgba) {
            hostio::RgbaImage picture;
            std::string message = pictureOfPixels(rgba, width, height, picture);
            if (!message.empty())
                return answer(message);
            request.photo = std::move(picture);
        }
        if (!melody && !request.photo)
            return answer("Choose a melody (a MIDI file), a picture, or both, then Compose.");
        if (!melody &&
            compose::scaleNotes(request.scale, request.key, request.lowNote, request.highNote)
                .empty())
            return answer("The scale has no note in the composer's range: choose another.");
        compose::Composition composition;
        if (!compose::composePicture(request, composition, error))
            return answer("The composer could not use this: " + error +
                          ". Choose another melody or picture.");
        if (!prepareDirectories(error) ||
            !hostio::writeWholeFile(sourcePath, picture::encodeMemoryImage(composition.picture),
                                    error))
            return answer(error);
        composedAnswers = composition.answers;
        composedKeyScript = composition.keyScript;
        composedReport = composition.report;
        return answer("");
    } catch (const std::bad_alloc&) {
        return answer(tooLargeForMemory);
    }
}

EMSCRIPTEN_KEEPALIVE const char* pelundo3_composed_answers() {
    return composedAnswers.c_str();
}
EMSCRIPTEN_KEEPALIVE const char* pelundo3_composed_key_script() {
    return composedKeyScript.c_str();
}
EMSCRIPTEN_KEEPALIVE const char* pelundo3_composed_report() {
    return composedReport.c_str();
}

// Runs the program on /run/PELUNDO3.BSV with the adapter of the mode; keyScript (UTF-8, may
// be empty) is typed as a headless run types it. Returns the exit status, or -1 with the
// message in pelundo3_message() when the host failed; 0 also when the page stopped it.
EMSCRIPTEN_KEEPALIVE int pelundo3_run(const char* keyScript, int mode) {
    std::string error;
    std::vector<hostio::ScriptKey> keys;
    if (!hostio::parseKeyScript(keyScript, keys, error)) {
        answer("key script: " + error);
        return -1;
    }
    hostio::CommandLine options;
    options.directory = runDirectory;
    if (!adapterForPlaying(mode, options.adapter, error) || !prepareDirectories(error)) {
        answer(error);
        return -1;
    }
    std::error_code ignored;
    std::filesystem::remove(companionPath, ignored); // each run saves its own
    try {
        hostio::WebHost host(std::move(keys), wavPath, midiPath);
        int status = 0;
        try {
            status = hostio::runProgramOn(host, options);
        } catch (const hostio::HostQuit&) {
            status = 0;
        }
        if (!host.finish(error)) {
            answer(error);
            return -1;
        }
        answer("");
        return status;
    } catch (const hostio::HostFailure& failure) {
        answer(failure.message);
        return -1;
    }
}

// Where the emulated screen goes in an area of the page, in device pixels (see fitScreen).
EMSCRIPTEN_KEEPALIVE void pelundo3_fit_screen(int screenWidth, int screenHeight, int areaWidth,
                                              int areaHeight, int* rect) {
    hostio::ScreenRect r = hostio::fitScreen(screenWidth, screenHeight, areaWidth, areaHeight);
    rect[0] = r.x;
    rect[1] = r.y;
    rect[2] = r.width;
    rect[3] = r.height;
}

// A key of the page (see keyTextOf): its key text into out (at least 2 bytes); the length,
// 0 when the key is not for the program. modifiers: 1 Ctrl, 2 Alt, 3 both.
EMSCRIPTEN_KEEPALIVE int pelundo3_key_text(const char* browserKey, int modifiers,
                                           unsigned char* out) {
    platform::Text text =
        hostio::keyTextOf(browserKey, static_cast<hostio::Modifiers>(modifiers & 3));
    for (std::size_t i = 0; i < text.size() && i < 2; ++i)
        out[i] = static_cast<unsigned char>(text[i]);
    return static_cast<int>(std::min<std::size_t>(text.size(), 2));
}

// The machine clock of the run in progress, in seconds (for the page's tests: it stands while
// the page is paused).
EMSCRIPTEN_KEEPALIVE double pelundo3_clock_seconds() {
    return platform::host().clockSeconds();
}

EMSCRIPTEN_KEEPALIVE const char* pelundo3_message() {
    return lastMessage.c_str();
}

} // extern "C"
