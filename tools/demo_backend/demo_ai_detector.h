#pragma once

// The demo account's detector training material: two object labels with
// pictures whose regions are a box and polygons, a model catalogue to train
// from, and training runs that answer with a run id. The face labels of the
// vision demo list these labels beside their own.

#include <QJsonArray>
#include <QString>

class FakeBackend;

void addAiDetectorDemo(FakeBackend& backend);
// The object labels, as "/pictures/labelsAndTypes" lists them.
QJsonArray demoDetectorLabels();
// The pictures of one of those labels; empty for any other.
QJsonArray demoDetectorPictures(const QString& label, const QString& type);
