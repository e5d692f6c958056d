#pragma once

// The four sheets of the call console: the audio route (the routes and the
// other side's sound), the reactions (five quick ones and the picker), the
// more sheet (screen sharing, remote control, extra cameras, the microphone
// mode) and the background effects with their preview. Each acts through
// the console's controller and closes before an action it starts.

#include "features/calls/presentation/widgets/call_console_controller.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class CallVideoRenderer;
class QVBoxLayout;

namespace CallConsoleSheets {
using Close = std::function<void()>;
QWidget* audioRoute(HalvixCallConsoleController* controller, Close close);
QWidget* reactions(HalvixCallConsoleController* controller, Close close);
QWidget* more(HalvixCallConsoleController* controller, Close close);
// `localRenderer`: my camera, for the preview.
QWidget* effects(HalvixCallConsoleController* controller, CallVideoRenderer* localRenderer, Close close);
// The route's icon ("handset", "speaker", "bluetooth-audio", "headset").
QString routeIcon(AudioRoute route);
}  // namespace CallConsoleSheets
