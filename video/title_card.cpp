/*
 * Makes a still title picture by writing two lines of text on a text screen of its own and
 * rendering that screen to pixels, so the card's size is whatever the rendering gives.
 */
#include "video/title_card.h"

#include "platform/display/display.h"

namespace video {

namespace {

void putCentred(platform::Display& screen, int row, const std::string& text) {
    const int columns = screen.info().textColumns;
    // Cutting first keeps start from going negative; with 80 columns, 11 characters start at
    // column 34.
    std::string shown = text.substr(0, static_cast<std::size_t>(columns));
    const int start = (columns - static_cast<int>(shown.size())) / 2;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        auto c = static_cast<unsigned char>(shown[i]);
        screen.putCharacter(start + static_cast<int>(i), row, c >= 0x20 && c < 0x7F ? c : '?');
    }
}

} // namespace

TitlePicture titleCard(const std::string& pictureName) {
    platform::Display screen(platform::Adapter::Vga); // its start text mode, never the machine's
    const int middle = screen.info().textRows / 2;
    putCentred(screen, middle - 1, "PELUNDO3");
    putCentred(screen, middle + 1, pictureName);
    TitlePicture card;
    screen.render(card.rgba, card.width, card.height);
    return card;
}

} // namespace video
