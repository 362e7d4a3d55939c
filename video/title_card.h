#pragma once
// Folder video/: what it may include is in the table of docs/layout.md.
// The title card a video may begin with: the picture's name in the PC's own text mode.

#include <cstdint>
#include <string>
#include <vector>

namespace video {

struct TitlePicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgba; // 0xAABBGGRR
};

// The card: the program's name and, under it, the picture's name (as much of it as fits on
// a line; characters outside printable ASCII become '?'), centred on a blank text screen.
TitlePicture titleCard(const std::string& pictureName);

} // namespace video
