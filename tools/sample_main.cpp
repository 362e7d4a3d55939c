// pelundo3-sample: writes our own sample picture as a PNG.

#include "tools/sample_picture.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    std::string output = "sample.png";
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::puts("usage: pelundo3-sample [-o PNG]\n"
                      "Draws the sample landscape (640x480) into a PNG (default sample.png).");
            return 0;
        } else if ((arg == "-o" || arg == "--output") && i + 1 < argc && argv[i + 1][0]) {
            output = argv[++i];
        } else {
            std::fprintf(stderr, "pelundo3-sample: unknown argument %s (see --help)\n", argv[i]);
            return 1;
        }
    }
    std::string error;
    if (!hostio::writePng(output, tools::drawSamplePicture(), error)) {
        std::fprintf(stderr, "pelundo3-sample: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
