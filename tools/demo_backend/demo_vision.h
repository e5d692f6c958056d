#pragma once

#include "support/fake_backend.h"

#include <QJsonObject>
#include <QString>

// The demo account's labelled face ("Eileen", two training pictures) and
// the face models the vision helper fetches, made at start in `folder`: a
// stand-in recogniser packed as the model pack, with its digest in the
// settings returned. Nothing is served when the pictures cannot be made.
QJsonObject addDemoVision(FakeBackend& backend, const QString& folder);
