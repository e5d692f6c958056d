#pragma once

// The one mapping of a remote-control event to operating-system input,
// shared by every backend. Pure: the keyboard layout is asked through
// `keyForCharacter`.

#include "injected_input.h"

#include <QVariant>
#include <QVariantMap>

#include <functional>

namespace remote_input_injector {

// Lenient readers of the event map: a real, a 32- or 64-bit integer count as
// a number; a missing key or another type gives the default.
double ReadDoubleArg(const QVariantMap& event, const QString& key, double fallback = 0);
// A real is cut to an integer.
qint64 ReadIntArg(const QVariantMap& event, const QString& key, qint64 fallback = 0);
QString ReadStringArg(const QVariantMap& event, const QString& key, const QString& fallback = {});

// The move to (x, y), fractions of the primary screen clamped to 0..1.
InjectedInput MoveMouseAbsolute(double x, double y);
struct ButtonFlagPair {
  int down = 0;
  int up = 0;
};
// "right", "middle"; anything else is the left button.
ButtonFlagPair ButtonFlags(const QString& button);
// The platform key of a character code 1..65535, else 0.
int KeyCodeToVirtualKey(qint64 code, const std::function<int(int)>& keyForCharacter);
// One Unicode key down and up per UTF-16 code unit.
InjectedInputs TypeUnicodeText(const QString& text);

// Everything one event injects, in order; nothing for an unknown kind.
InjectedInputs TranslateRemoteEvent(const QVariantMap& event, const std::function<int(int)>& keyForCharacter);

}  // namespace remote_input_injector
