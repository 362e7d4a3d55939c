#include "platform/console/line_editor.h"

#include "platform/base/attached_host.h"
#include "platform/base/errors.h"
#include "platform/console/console.h"
#include "platform/console/console_screen.h"
#include "platform/console/keyboard.h"
#include "platform/console/reports.h"

#include <string>

namespace platform {

namespace {

class LineEditor {
  public:
    LineEditor()
        : startCell_(screen::cursorCell()), scrollsSeen_(screen::scrollCount()),
          startEdge_(cursorPosition().column == 0 ? screen::RowEdge::StartOfRow
                                                  : screen::RowEdge::EndOfPreviousRow) {}

    // Handles one key; returns true when the line is finished.
    bool handle(const Text& key) {
        if (key == keys::enter) {
            moveToEnd();
            echo("\n");
            screen::put("\n");
            return true;
        }
        if (key == keys::ctrlC) {
            moveToEnd();
            interruptAndExit();
        }
        if (key == keys::backspace)
            deleteBefore();
        else if (key == keys::del)
            deleteAt();
        else if (key == keys::left)
            moveLeft(1);
        else if (key == keys::right)
            moveRight(1);
        else if (key == keys::home)
            moveLeft(cursor_);
        else if (key == keys::end)
            moveToEnd();
        else if (key.size() == 1 && isPrintable(static_cast<unsigned char>(key[0])))
            insert(key[0]);
        return false;
    }

    const Text& line() const { return line_; }

  private:
    static bool isPrintable(unsigned char byte) { return byte >= 0x20 && byte != 0x7F; }

    void echo(std::string_view bytes) { host().consoleOutput(bytes); }

    // The screen cell of a position in the line, following any scrolling since the start.
    long cellOf(std::size_t index) {
        std::uint64_t scrolls = screen::scrollCount();
        startCell_ -= static_cast<long>(scrolls - scrollsSeen_) * screen::columns();
        scrollsSeen_ = scrolls;
        return startCell_ + static_cast<long>(index);
    }

    // Puts the screen cursor at a position in the line. A position after a character that
    // ends a row stays at the end of that row, as it is right after typing the character.
    void moveTo(std::size_t index) {
        screen::moveToCell(cellOf(index),
                           index == 0 ? startEdge_ : screen::RowEdge::EndOfPreviousRow);
    }

    // Redraws the line from index on the screen, blanking `blanks` cells after its end, and
    // puts the cursor back at the editing position.
    void redrawFrom(std::size_t index, std::size_t blanks) {
        moveTo(index);
        screen::put(std::string_view(line_).substr(index));
        screen::put(std::string(blanks, ' '));
        moveTo(cursor_);
    }

    void insert(char byte) {
        if (line_.size() >= maxAnswerBytes)
            return;
        line_.insert(cursor_, 1, byte);
        std::string_view tail = std::string_view(line_).substr(cursor_ + 1);
        ++cursor_;
        echo(std::string(1, byte) + std::string(tail) + std::string(tail.size(), '\b'));
        redrawFrom(cursor_ - 1, 0);
    }

    void deleteBefore() {
        if (cursor_ == 0)
            return;
        --cursor_;
        line_.erase(cursor_, 1);
        std::string_view tail = std::string_view(line_).substr(cursor_);
        echo("\b" + std::string(tail) + " " + std::string(tail.size() + 1, '\b'));
        redrawFrom(cursor_, 1);
    }

    void deleteAt() {
        if (cursor_ == line_.size())
            return;
        line_.erase(cursor_, 1);
        std::string_view tail = std::string_view(line_).substr(cursor_);
        echo(std::string(tail) + " " + std::string(tail.size() + 1, '\b'));
        redrawFrom(cursor_, 1);
    }

    void moveLeft(std::size_t count) {
        if (count == 0 || count > cursor_)
            return;
        cursor_ -= count;
        echo(std::string(count, '\b'));
        moveTo(cursor_);
    }

    void moveRight(std::size_t count) {
        if (count == 0 || cursor_ + count > line_.size())
            return;
        echo(std::string_view(line_).substr(cursor_, count));
        cursor_ += count;
        moveTo(cursor_);
    }

    void moveToEnd() { moveRight(line_.size() - cursor_); }

    Text line_;
    std::size_t cursor_ = 0;
    long startCell_;
    std::uint64_t scrollsSeen_;
    screen::RowEdge startEdge_;
};

} // namespace

Text editLine() {
    LineEditor editor;
    while (!editor.handle(waitKey())) {
    }
    return editor.line();
}

} // namespace platform
