// Drops a file on an X window as a file manager does (the XDND protocol, version 5): enter,
// position, drop, then hands over the file's URI when the target asks for it, and waits for
// the target to say it has finished. For the window tests, which have no file manager.
//   xdnd-drop WINDOW_ID PATH     (DISPLAY names the server); exit status 0 once finished.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Sends one 32-bit-format client message whose five longs carry the fields of an XDND step. With
// an empty event mask the server delivers it to the client that created the window, so the target
// need not have selected anything. The flush puts it on the wire at once.
void sendClientMessage(Display* display, Window target, Atom type, long l0, long l1, long l2,
                       long l3, long l4) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = target;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(display, target, False, NoEventMask, &event);
    XFlush(display);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: xdnd-drop WINDOW_ID PATH\n");
        return 2;
    }
    // Base 0 takes the id in decimal or in hex with 0x; text that is no number gives 0.
    const Window target = std::strtoul(argv[1], nullptr, 0);
    const std::string uri = std::string("file://") + argv[2] + "\r\n";
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "xdnd-drop: no X display\n");
        return 2;
    }
    // Stays unmapped: it only owns the selection and is the address for the target's replies.
    const Window source =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    Atom enter = XInternAtom(display, "XdndEnter", False);
    Atom position = XInternAtom(display, "XdndPosition", False);
    Atom status = XInternAtom(display, "XdndStatus", False);
    Atom drop = XInternAtom(display, "XdndDrop", False);
    Atom finished = XInternAtom(display, "XdndFinished", False);
    Atom selection = XInternAtom(display, "XdndSelection", False);
    Atom copy = XInternAtom(display, "XdndActionCopy", False);
    Atom uriList = XInternAtom(display, "text/uri-list", False);
    // Taken before the first message, because the target's request for the data goes to whoever
    // owns this selection.
    XSetSelectionOwner(display, selection, source, CurrentTime);

    // The middle of the target window, in root coordinates.
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, target, &attributes);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, target, DefaultRootWindow(display), attributes.width / 2,
                          attributes.height / 2, &x, &y, &child);

    // The top byte of the second long is the protocol version, 5. Its lowest bit is clear, so the
    // offered types are the ones in the message itself, here one and two empty slots.
    sendClientMessage(display, target, enter, static_cast<long>(source), 5L << 24,
                      static_cast<long>(uriList), 0, 0);
    // The root position shares one long, x above y: (300, 200) is sent as 0x012C00C8.
    sendClientMessage(display, target, position, static_cast<long>(source), 0, (x << 16) | y,
                      CurrentTime, static_cast<long>(copy));
    bool dropped = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        // XNextEvent would block past the deadline on a silent target, so the queue is polled with
        // 5 ms rests.
        if (!XPending(display)) {
            struct timespec pause {
                0, 5'000'000
            };
            nanosleep(&pause, nullptr);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ClientMessage && event.xclient.message_type == status && !dropped) {
            // The target has seen the position: drop (whether it accepts shows in the run).
            sendClientMessage(display, target, drop, static_cast<long>(source), 0, CurrentTime, 0,
                              0);
            // A target may send more than one status; the flag lets only the first cause a drop.
            dropped = true;
        } else if (event.type == SelectionRequest) {
            XSelectionRequestEvent& request = event.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.display = display;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.time = request.time;
            // No property means refusal, and this stands for a request of any type but the URI
            // list.
            reply.xselection.property = None;
            if (request.target == uriList) {
                // The data must be in the property before the notify goes out, since the requestor
                // reads it on that notice.
                XChangeProperty(display, request.requestor, request.property, uriList, 8,
                                PropModeReplace, reinterpret_cast<const unsigned char*>(uri.data()),
                                static_cast<int>(uri.size()));
                reply.xselection.property = request.property;
            }
            XSendEvent(display, request.requestor, False, NoEventMask, &reply);
            XFlush(display);
        } else if (event.type == ClientMessage && event.xclient.message_type == finished) {
            // Success is the arrival of the finished message; its fields are not read.
            XCloseDisplay(display);
            return 0;
        }
    }
    std::fprintf(stderr, "xdnd-drop: the window did not finish the drop\n");
    XCloseDisplay(display);
    return 1;
}
