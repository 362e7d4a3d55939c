#include "platform/base/answer_parser.h"
#include "platform/console/console.h"
#include "platform/console/line_editor.h"

namespace platform {

namespace {

// A refused answer: the notice on a line of its own after the answer's line, then the caller
// shows the prompt again.
void askAgain(AnswerStatus status) {
    if (status == AnswerStatus::Overflow) {
        writeText("\n");
        writeText("Overflow");
    }
    writeText("\n");
    writeText("Ricominciare da capo");
    writeText("\n");
}

} // namespace

float promptNumber(std::string_view prompt) {
    for (;;) {
        writeText(prompt);
        NumberAnswer answer = parseNumberAnswer(editLine());
        if (answer.status == AnswerStatus::Accepted)
            return answer.value;
        askAgain(answer.status);
    }
}

Text promptText(std::string_view prompt) {
    for (;;) {
        writeText(prompt);
        TextAnswer answer = parseTextAnswer(editLine());
        if (answer.status == AnswerStatus::Accepted)
            return answer.value;
        askAgain(answer.status);
    }
}

} // namespace platform
