#pragma once

// Map tiles on the fake backend: GET "/tiles/{s}/{z}/{x}/{y}{r}.png"
// answers a PNG in one solid colour made from (z, x, y), 256 px square, or
// 512 px in another shade for "@2x".

#include "support/fake_backend.h"

#include <QColor>
#include <QString>

#include <optional>

namespace FakeMapTiles {

struct Asked {
  QString host;  // the {s} part
  int z = 0;
  int x = 0;
  int y = 0;
  bool highDensity = false;
};

// The template that asks `backend` for its tiles.
QString urlTemplate(const FakeBackend& backend);
// What a tile request's path asks for; nothing when it is not one.
std::optional<Asked> parse(const QString& path);
QColor colourOf(int z, int x, int y, bool highDensity = false);
// The tile's answer: the picture with a day's max-age.
FakeReply reply(const Asked& asked);
// Routes "/tiles/*" to `reply`.
void serve(FakeBackend& backend);

}  // namespace FakeMapTiles
