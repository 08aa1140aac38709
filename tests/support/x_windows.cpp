/*
 * Drives and inspects an X display through Xlib for tests. XSession opens the display and installs
 * an error handler that ignores errors, so a request about a vanished window simply fails.
 * shownWindows lists the viewable top-level windows with their title, pid and geometry, and
 * windowsOf filters that list by pid. click, pressKeys and type inject input through the XTest
 * extension. pixelsOf reads a window's image as 0xRRGGBB values, and askToClose sends a
 * WM_DELETE_WINDOW request. The input methods and askToClose end with XSync, so the server has
 * handled the request before they return.
 */
#include "tests/support/x_windows.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <stdexcept>

namespace quillo::test {
namespace {

// One property of a window, as its raw items; empty when it has none of that type.
std::vector<unsigned char> property(Display* display, Window window, const char* name, Atom type,
                                    int& itemBits) {
    Atom actualType = None;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned char> bytes;
    // Up to 1024 items are fetched and nothing is deleted. A property of another type comes back
    // with a different actualType and is treated as absent.
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, type,
                           &actualType, &format, &items, &left, &data) == Success &&
        data && actualType == type) {
        // Xlib hands 32-bit items as longs.
        const size_t size = format == 32 ? items * sizeof(long) : items * (format / 8);
        // On a 64-bit build each 32-bit item fills an 8-byte long, so 3 items of format 32 give 24
        // bytes.
        bytes.assign(data, data + size);
        itemBits = format;
    }
    // Data is freed whenever Xlib handed any back, whichever branch was taken.
    if (data) XFree(data);
    return bytes;
}

long windowPid(Display* display, Window window) {
    int bits = 0;
    std::vector<unsigned char> pid = property(display, window, "_NET_WM_PID", XA_CARDINAL, bits);
    // _NET_WM_PID must be one 32-bit cardinal, and any other shape gives -1.
    if (bits != 32 || pid.size() < sizeof(long)) return -1;
    return *reinterpret_cast<const long*>(pid.data());
}

std::string windowTitle(Display* display, Window window) {
    int bits = 0;
    std::vector<unsigned char> title =
        property(display, window, "_NET_WM_NAME", XInternAtom(display, "UTF8_STRING", False), bits);
    // The UTF-8 _NET_WM_NAME is preferred, with the Latin-1 WM_NAME as fallback. A window with
    // neither gets an empty title.
    if (title.empty()) title = property(display, window, "WM_NAME", XA_STRING, bits);
    return std::string(title.begin(), title.end());
}

// The 8 bits of `pixel` under `mask` (a TrueColor visual's mask of one colour).
uint32_t channel(unsigned long pixel, unsigned long mask) {
    // A zero mask has no set bit, so the channel is 0 rather than the shift loop running forever.
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const unsigned long value = (pixel & mask) >> shift;
    const unsigned long most = mask >> shift;
    // The value is scaled to 0..255, so a 5-bit channel's 31 becomes 255 and its 16 becomes 131.
    return static_cast<uint32_t>(value * 255 / most);
}

// Windows come and go while a test looks at them (a helper closing its window, GTK's own
// short-lived windows): a request about one that has gone fails, and the caller sees that in
// the request's result. Xlib's default handler would end the test process instead.
int ignoreError(Display*, XErrorEvent*) { return 0; }

}  // namespace

XSession::XSession(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    if (!display_) throw std::runtime_error("cannot open X display " + display);
    // The handler is process-wide, so it covers every display this process opens, not just this
    // one.
    XSetErrorHandler(ignoreError);
}

XSession::~XSession() { XCloseDisplay(display_); }

std::vector<TopWindow> XSession::windowsOf(pid_t pid) {
    std::vector<TopWindow> found;
    for (const TopWindow& window : shownWindows())
        if (window.pid == pid) found.push_back(window);
    return found;
}

std::vector<TopWindow> XSession::shownWindows() {
    std::vector<TopWindow> found;
    // Only direct children of the root are listed, so a window nested inside another is not found.
    Window root = DefaultRootWindow(display_), parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // XQueryTree overwrites root and parent, and if it fails the list is empty.
    if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return found;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        // A window whose attributes cannot be read, such as one already destroyed, is skipped. So
        // is one that is unmapped or has an unmapped ancestor.
        if (!XGetWindowAttributes(display_, children[i], &attributes) ||
            attributes.map_state != IsViewable)
            continue;
        // A window without a usable _NET_WM_PID gets pid -1.
        found.push_back({children[i], windowTitle(display_, children[i]),
                         static_cast<pid_t>(windowPid(display_, children[i])), attributes.x,
                         attributes.y, attributes.width, attributes.height});
    }
    if (children) XFree(children);
    return found;
}

void XSession::click(int x, int y) {
    // Screen -1 means the current screen. The pointer moves first, so the press lands at x, y in
    // root coordinates.
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    // Button 1 is pressed and released at once, making a single left click.
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
}

// Keys are keysym names. All are pressed in order and then released in reverse, so {"Control_L",
// "c"} gives a Ctrl+C chord.
void XSession::pressKeys(const std::vector<std::string>& keys) {
    std::vector<unsigned int> codes;
    for (const std::string& key : keys)
        codes.push_back(XKeysymToKeycode(display_, XStringToKeysym(key.c_str())));
    for (unsigned int code : codes) XTestFakeKeyEvent(display_, code, True, CurrentTime);
    for (auto code = codes.rbegin(); code != codes.rend(); ++code)
        XTestFakeKeyEvent(display_, *code, False, CurrentTime);
    XSync(display_, False);
}

void XSession::type(const std::string& text) {
    const unsigned int shift = XKeysymToKeycode(display_, XStringToKeysym("Shift_L"));
    for (char c : text) {
        // The keysym of a printable ASCII character is its code.
        const KeySym symbol = static_cast<unsigned char>(c);
        const KeyCode code = XKeysymToKeycode(display_, symbol);
        // Shift is held when the key's unshifted level is not the character itself. "A" shares a
        // key with "a", so level 0 gives "a" and Shift is added.
        const bool shifted = XkbKeycodeToKeysym(display_, code, 0, 0) != symbol;
        if (shifted) XTestFakeKeyEvent(display_, shift, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        if (shifted) XTestFakeKeyEvent(display_, shift, False, CurrentTime);
    }
    XSync(display_, False);
}

WindowPixels XSession::pixelsOf(unsigned long window) {
    WindowPixels pixels;
    XWindowAttributes attributes;
    // If the attributes cannot be read, for example because the window has gone, the defaults are
    // returned unchanged.
    if (!XGetWindowAttributes(display_, window, &attributes)) return pixels;
    // The whole window is read from its own origin in ZPixmap format, so XGetPixel gives one
    // packed pixel per point.
    XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image) return pixels;
    pixels.width = attributes.width;
    pixels.height = attributes.height;
    // Pixels go row by row from the top, so point x, y sits at rgb[y * width + x].
    pixels.rgb.reserve(static_cast<size_t>(pixels.width) * pixels.height);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            // Each channel is scaled to 8 bits and packed as 0xRRGGBB, so pure red becomes
            // 0xFF0000.
            pixels.rgb.push_back(channel(pixel, image->red_mask) << 16 |
                                 channel(pixel, image->green_mask) << 8 |
                                 channel(pixel, image->blue_mask));
        }
    XDestroyImage(image);
    return pixels;
}

void XSession::askToClose(unsigned long window) {
    // Value initialisation leaves every unused field of the event zero.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    // A WM_PROTOCOLS message carrying WM_DELETE_WINDOW asks the client to close the window itself,
    // as a window manager's close button does.
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window.
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
}

}  // namespace quillo::test
