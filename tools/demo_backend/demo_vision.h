#pragma once

#include "support/fake_backend.h"

#include <QJsonObject>
#include <QString>

// The demo account's labelled faces, made at start in `folder`: "Eileen"
// (two training pictures), "Marco", and Eileen's face again under
// `ownLabel`, the demo user's id, as the user's own face; the settings
// returned make the picture test webcam show her. Nothing is served when
// the pictures cannot be made.
QJsonObject addDemoVision(FakeBackend& backend, const QString& folder, const QString& ownLabel);
