/*
 * Sets up the shared world for the training picture tests: a signed-in user, default answers for
 * each pictures route, and a recorder for the messages shown. Requests pass a filter first, and
 * those it lets through get the route's answer. A test registers a route again to change that
 * answer. The presenter and the pictures store are global state, so each test must hand them back
 * at its end.
 */
#pragma once

// A signed-in account on the TLS fake backend with a real preferences file;
// the backend refuses a query's userId that is not the bearer's user.

#include "support/recording_presenter.h"
#include "support/test_world.h"

#include "core/design_system/widgets/halvix_overlays.h"
#include "features/misc/data/training_pictures_store.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

// Without an argument, `data` is still sent, as a JSON null.
inline FakeReply trainingOk(const QJsonValue& data = QJsonValue()) {
  return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
}

// An encoded picture of `size` in one colour (JPEG when asked, else PNG).
inline QByteArray trainingPicture(QSize size, QColor colour = Qt::gray, const char* format = "PNG") {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format, 90);
  return bytes;
}

class TrainingWorld : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn("u1", "access-1");
    HalvixOverlayPresenter::setInstance(&snacks);
    backend.setFilter([](const RecordedRequest& r) -> std::optional<FakeReply> {
      if (r.query.hasQueryItem("userId") && (r.query.queryItemValue("userId") != "u1" || r.header("Authorization") != "Bearer access-1"))
        return FakeReply::json(QJsonObject{{"success", false}, {"message", "Forbidden"}}, 403);
      // No reply from the filter means the request goes on to its route; requests without a userId
      // always take this way.
      return std::nullopt;
    });
    backend.on("GET", "/pictures/labelsAndTypes", trainingOk(QJsonObject{{"items", QJsonArray{}}}));
    backend.on("GET", "/pictures/byLabelAndType", trainingOk(QJsonObject{{"pictures", QJsonArray{}}}));
    backend.on("POST", "/pictures", FakeReply::raw(200));
    for (const char* path : {"/pictures/boundingBox", "/pictures/label"}) backend.on("PUT", path, trainingOk());
    for (const char* path : {"/pictures/delete", "/pictures/deleteByLabelAndType"}) backend.on("DELETE", path, trainingOk());
  }
  void TearDown() override {
    // The presenter points at a member of this fixture, so it is cleared before that member is
    // destroyed.
    HalvixOverlayPresenter::setInstance(nullptr);
    TrainingPicturesStore::forget();
  }
  // A missing key and a stored empty text look the same here.
  QString stored(const QString& key) { return Preferences::instance().getString(key).value_or(QString()); }
  void waitForWrites() { ASSERT_TRUE(driveUntil(clock, [] { return !TrainingPicturesStore::writing(); })); }

  RecordingPresenter snacks;
};
