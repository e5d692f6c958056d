/*
 * Turns injected input into XTest events on a display connection of its own. The constructor
 * leaves m_display null when the display cannot be used; screenSize(), keyForCharacter() and
 * send() check for that, and the private helpers rely on send() having done so. Mouse input goes
 * through sendMouse() and characters through typeCharacter(), with one flush at the end of send().
 * Wheel remainders and a pending high surrogate carry over between calls, so the order of inputs
 * matters.
 */
#include "linux/xtest_input_backend.h"

#include <QtGlobal>

#include <cmath>

// Xlib last: its macros (None, Bool, KeyPress…) clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace remote_input_injector {

namespace {

KeySym keysymOf(unsigned codePoint) {
  // Latin-1 keysyms are the code points themselves; the rest of Unicode
  // sits above 0x01000000.
  if ((codePoint >= 0x20 && codePoint <= 0x7e) || (codePoint >= 0xa0 && codePoint <= 0xff)) return codePoint;
  // The euro sign, U+20AC, becomes 0x010020AC.
  return 0x01000000 | codePoint;
}

}  // namespace

bool XTestInputBackend::isWaylandSession() {
  return qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") ||
         !qEnvironmentVariable("WAYLAND_DISPLAY").isEmpty();
}

XTestInputBackend::XTestInputBackend(const QByteArray& displayName) {
  // Only the default display is turned down in a Wayland session; an explicit display name skips
  // this check.
  if (displayName.isEmpty() && isWaylandSession()) return;
  Display* display = XOpenDisplay(displayName.isEmpty() ? nullptr : displayName.constData());
  if (!display) return;
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
    XCloseDisplay(display);
    return;
  }
  m_display = display;
}

XTestInputBackend::~XTestInputBackend() {
  if (m_display) XCloseDisplay(m_display);
}

QSize XTestInputBackend::screenSize() const {
  if (!m_display) return {};
  const int screen = DefaultScreen(m_display);
  return {DisplayWidth(m_display, screen), DisplayHeight(m_display, screen)};
}

// Returns 0 for no key. The keycode alone does not tell whether the character also needs Shift.
int XTestInputBackend::keyForCharacter(int character) const {
  if (!m_display || character < 1 || character > 65535) return 0;
  return XKeysymToKeycode(m_display, keysymOf(static_cast<unsigned>(character)));
}

void XTestInputBackend::send(const InjectedInput& input) {
  if (!m_display) return;
  if (input.type == InjectedInput::Type::mouse) {
    sendMouse(input);
  } else if (input.flags & kKeyUnicode) {
    // One press and release per character on the down; surrogate pairs join.
    if (!(input.flags & kKeyUp)) {
      const auto unit = static_cast<unsigned>(input.scanCode);
      if (unit >= 0xd800 && unit <= 0xdbff) {
        m_pendingHighSurrogate = unit;
      } else if (unit >= 0xdc00 && unit <= 0xdfff) {
        // 0xD83D followed by 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A low half with no
        // stored high half types nothing.
        if (m_pendingHighSurrogate)
          typeCharacter(0x10000 + ((m_pendingHighSurrogate - 0xd800) << 10) + (unit - 0xdc00));
        m_pendingHighSurrogate = 0;
      } else {
        m_pendingHighSurrogate = 0;
        typeCharacter(unit);
      }
    }
  } else if (input.virtualKey > 0) {
    // Here virtualKey is passed on as an X keycode, the same numbering keyForCharacter() returns.
    XTestFakeKeyEvent(m_display, static_cast<unsigned>(input.virtualKey), (input.flags & kKeyUp) ? False : True,
                      CurrentTime);
  }
  XFlush(m_display);
}

void XTestInputBackend::sendMouse(const InjectedInput& input) {
  // The pointer moves first, so buttons and wheel steps in the same input land at the new
  // position. Scaling by the size minus one keeps the far edge on the screen: at 1920 pixels wide,
  // a dx of kAbsoluteMax gives x = 1919.
  if (input.flags & kMouseMove) {
    const QSize size = screenSize();
    const int x = static_cast<int>(std::lround(input.dx / double(kAbsoluteMax) * std::max(0, size.width() - 1)));
    const int y = static_cast<int>(std::lround(input.dy / double(kAbsoluteMax) * std::max(0, size.height() - 1)));
    XTestFakeMotionEvent(m_display, DefaultScreen(m_display), x, y, CurrentTime);
  }
  const struct {
    int flag;
    unsigned button;
    bool down;
  } buttons[] = {{kMouseLeftDown, 1, true},    {kMouseLeftUp, 1, false},  {kMouseRightDown, 3, true},
                 {kMouseRightUp, 3, false},    {kMouseMiddleDown, 2, true}, {kMouseMiddleUp, 2, false}};
  for (const auto& b : buttons)
    if (input.flags & b.flag) XTestFakeButtonEvent(m_display, b.button, b.down ? True : False, CurrentTime);
  // A positive vertical amount scrolls away from the user (up), a positive
  // horizontal one to the right.
  if (input.flags & kMouseWheel) wheel(input.wheel, m_verticalRemainder, 4, 5);
  if (input.flags & kMouseHWheel) wheel(input.wheel, m_horizontalRemainder, 7, 6);
}

void XTestInputBackend::wheel(int amount, int& remainder, unsigned positiveButton, unsigned negativeButton) {
  // X scrolls in whole notches; parts of a notch add up.
  const long long total = static_cast<long long>(remainder) + amount;
  // Division truncates toward zero, so the remainder keeps the sign of the total: minus one and a
  // half kWheelDelta clicks negativeButton once and leaves minus half for the next call.
  const long long notches = total / kWheelDelta;
  remainder = static_cast<int>(total - notches * kWheelDelta);
  const unsigned button = notches > 0 ? positiveButton : negativeButton;
  // A single call sends at most 100 clicks; notches above that are dropped, since the remainder
  // holds only the part below one notch.
  for (long long i = 0, n = std::min<long long>(std::llabs(notches), 100); i < n; ++i) click(button);
}

void XTestInputBackend::click(unsigned button) {
  XTestFakeButtonEvent(m_display, button, True, CurrentTime);
  XTestFakeButtonEvent(m_display, button, False, CurrentTime);
}

void XTestInputBackend::typeCharacter(unsigned codePoint) {
  const KeySym keysym = keysymOf(codePoint);
  KeyCode keycode = XKeysymToKeycode(m_display, keysym);
  bool shift = false;
  bool remapped = false;
  int scratch = 0;
  KeySym saved[2] = {NoSymbol, NoSymbol};
  if (keycode != 0) {
    // The keycode may carry the symbol at any level, but only the plain and Shift levels of the
    // first group are typed directly. A symbol found elsewhere, as on an AltGr level, resets
    // keycode to 0 and takes the borrowed key below.
    shift = XkbKeycodeToKeysym(m_display, keycode, 0, 0) != keysym && XkbKeycodeToKeysym(m_display, keycode, 0, 1) == keysym;
    if (!shift && XkbKeycodeToKeysym(m_display, keycode, 0, 0) != keysym) keycode = 0;
  }
  if (keycode == 0) {
    // A character the layout cannot type: lend it a key without symbols for
    // the moment of the press.
    int minCode = 0, maxCode = 0, perCode = 0;
    XDisplayKeycodes(m_display, &minCode, &maxCode);
    KeySym* map = XGetKeyboardMapping(m_display, static_cast<KeyCode>(minCode), maxCode - minCode + 1, &perCode);
    if (!map) return;
    for (int code = maxCode; code >= minCode && scratch == 0; --code) {
      bool empty = true;
      for (int i = 0; i < perCode; ++i)
        if (map[(code - minCode) * perCode + i] != NoSymbol) empty = false;
      if (empty) scratch = code;
    }
    XFree(map);
    if (scratch == 0) return;
    // The symbol fills both the plain and the Shift slot, so a Shift already held down still gives
    // the same character.
    KeySym lent[2] = {keysym, keysym};
    XChangeKeyboardMapping(m_display, scratch, 2, lent, 1);
    XSync(m_display, False);
    keycode = static_cast<KeyCode>(scratch);
    remapped = true;
  }
  const KeyCode shiftCode = XKeysymToKeycode(m_display, XK_Shift_L);
  if (shift && shiftCode) XTestFakeKeyEvent(m_display, shiftCode, True, CurrentTime);
  XTestFakeKeyEvent(m_display, keycode, True, CurrentTime);
  XTestFakeKeyEvent(m_display, keycode, False, CurrentTime);
  if (shift && shiftCode) XTestFakeKeyEvent(m_display, shiftCode, False, CurrentTime);
  if (remapped) {
    XSync(m_display, False);
    XChangeKeyboardMapping(m_display, scratch, 2, saved, 1);
  }
}

std::unique_ptr<InputBackend> CreatePlatformInputBackend() { return std::make_unique<XTestInputBackend>(); }

}  // namespace remote_input_injector
