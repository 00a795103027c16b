#include "XdndDrop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>

namespace vantor::host
{

namespace
{
struct Atoms
{
    explicit Atoms (Display* d)
        : aware (XInternAtom (d, "XdndAware", False)), selection (XInternAtom (d, "XdndSelection", False)),
          enter (XInternAtom (d, "XdndEnter", False)), position (XInternAtom (d, "XdndPosition", False)),
          status (XInternAtom (d, "XdndStatus", False)), drop (XInternAtom (d, "XdndDrop", False)),
          finished (XInternAtom (d, "XdndFinished", False)), leave (XInternAtom (d, "XdndLeave", False)),
          actionCopy (XInternAtom (d, "XdndActionCopy", False)), uriList (XInternAtom (d, "text/uri-list", False)),
          wake (XInternAtom (d, "VANTOR_HOST_WAKE", False))
    {
    }

    Atom aware, selection, enter, position, status, drop, finished, leave, actionCopy, uriList, wake;
};

/** The XDND version a window takes drops with (its XdndAware value), or -1. */
long awareVersion (Display* d, ::Window w, Atom aware)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    long version = -1;

    if (XGetWindowProperty (d, w, aware, 0, 1, False, AnyPropertyType, &type, &format, &items, &after, &data) == Success
        && type != None && format == 32 && items == 1 && data != nullptr)
        version = *reinterpret_cast<long*> (data);

    if (data != nullptr)
        XFree (data);

    return version;
}

/** The deepest window under the root point that says it takes drops, and
    the protocol version it takes them with. */
::Window dropTargetAt (Display* d, const Atoms& atoms, int x, int y, long& version)
{
    ::Window parent = DefaultRootWindow (d), found = None;

    for (int depth = 0; depth < 16; ++depth)
    {
        int localX = 0, localY = 0;
        ::Window child = None;

        if (! XTranslateCoordinates (d, DefaultRootWindow (d), parent, x, y, &localX, &localY, &child) || child == None)
            break;

        if (const auto v = awareVersion (d, child, atoms.aware); v >= 3)
        {
            found = child;
            version = v;
        }

        parent = child;
    }

    return found;
}

void send (Display* d, ::Window target, Atom type, long l0, long l1, long l2, long l3, long l4)
{
    XEvent e {};
    e.xclient.type = ClientMessage;
    e.xclient.display = d;
    e.xclient.window = target;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent (d, target, False, NoEventMask, &e);
    XFlush (d);
}
} // namespace

juce::Result dropFileWithXdnd (juce::Point<int> screenPoint, const juce::File& file, const std::function<void (int)>& pump)
{
    Display* d = XOpenDisplay (nullptr);

    if (d == nullptr)
        return juce::Result::fail ("no X display");

    const Atoms atoms (d);
    const auto source = XCreateSimpleWindow (d, DefaultRootWindow (d), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner (d, atoms.selection, source, CurrentTime);
    long version = 0;
    const auto target = dropTargetAt (d, atoms, screenPoint.x, screenPoint.y, version);

    const auto finish = [&] (juce::Result r)
    {
        XDestroyWindow (d, source);
        XCloseDisplay (d);
        return r;
    };

    if (target == None)
        return finish (juce::Result::fail ("no window under the point takes drops"));

    // The URI of the file, as file managers write it (RFC 3986 escaping).
    const auto uri = "file://" + juce::URL::addEscapeChars (file.getFullPathName(), false).replace ("%2F", "/") + "\r\n";
    const long position = ((long) screenPoint.x << 16) | (long) (screenPoint.y & 0xffff);

    // The lower of our version (5) and the target's.
    send (d, target, atoms.enter, (long) source, std::min (version, 5L) << 24, (long) atoms.uriList, 0, 0);
    send (d, target, atoms.position, (long) source, 0, position, CurrentTime, (long) atoms.actionCopy);

    bool accepted = false, dropped = false, finished = false;
    int dataRequests = 0;

    // Each step gives the target's message loop a turn, then reads what it
    // sent back: the status, the request for the data, the end. A plug-in
    // built with a sanitizer, on a machine busy with other tests, answers
    // many times slower than a Release one on an idle machine.
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;

    for (int turn = 0; juce::Time::getMillisecondCounter() < deadline && ! finished; ++turn)
    {
        pump (10);

        while (XPending (d) > 0)
        {
            XEvent e;
            XNextEvent (d, &e);

            if (e.type == ClientMessage && e.xclient.message_type == atoms.status)
            {
                accepted = (e.xclient.data.l[1] & 1) != 0;

                if (accepted && ! dropped)
                {
                    send (d, target, atoms.drop, (long) source, 0, CurrentTime, 0, 0);
                    dropped = true;
                }
            }
            else if (e.type == SelectionRequest)
            {
                auto& request = e.xselectionrequest;
                XEvent reply {};
                reply.xselection.type = SelectionNotify;
                reply.xselection.display = d;
                reply.xselection.requestor = request.requestor;
                reply.xselection.selection = request.selection;
                reply.xselection.target = request.target;
                reply.xselection.time = request.time;
                reply.xselection.property = None;

                if (request.target == atoms.uriList && request.property != None)
                {
                    XChangeProperty (d, request.requestor, request.property, atoms.uriList, 8, PropModeReplace,
                                     reinterpret_cast<const unsigned char*> (uri.toRawUTF8()), (int) uri.getNumBytesAsUTF8());
                    reply.xselection.property = request.property;
                }

                XSendEvent (d, request.requestor, False, NoEventMask, &reply);
                XFlush (d);
                ++dataRequests;
            }
            else if (e.type == ClientMessage && e.xclient.message_type == atoms.finished)
            {
                finished = true;
            }
        }

        // Until the target answers the position, ask again now and then.
        if (! accepted && turn % 20 == 19)
            send (d, target, atoms.position, (long) source, 0, position, CurrentTime, (long) atoms.actionCopy);

        // JUCE's repaint timer reads the X connection for its own completion
        // events and leaves the rest queued inside Xlib, where the event loop,
        // which waits for the socket, no longer sees them. A window that
        // repaints without pause on a loaded machine can then hold the drop
        // and our data reply until some new event arrives, as the user's next
        // mouse move would bring; an event the target ignores does the same.
        if (dropped && turn % 20 == 19)
            send (d, target, atoms.wake, (long) source, 0, 0, 0, 0);
    }

    if (! accepted)
    {
        send (d, target, atoms.leave, (long) source, 0, 0, 0, 0);
        return finish (juce::Result::fail ("the window under the point did not accept the file"));
    }

    return finish (finished ? juce::Result::ok()
                            : juce::Result::fail ("the drop was not finished within thirty seconds (the data was asked for "
                                                  + juce::String (dataRequests) + " times)"));
}

} // namespace vantor::host
