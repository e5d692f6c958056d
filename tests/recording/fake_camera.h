/*
 * Stands in for the camera hardware. FakeCameras hands out a new FakeCamera for each open(),
 * passing it the delay and failure set at that moment and a pointer to one shared log. A start
 * counts itself, waits, then either throws or writes the file, and the counters let a test see how
 * far a session got and whether it let the camera go.
 */
#pragma once

// A camera whose start the test delays or fails; its take is a few bytes,
// and it names a path of its own on stop that nobody should trust.

#include "core/runtime/clock.h"
#include "platform/camera_recorder.h"

#include <gtest/gtest.h>

#include <QFile>

#include <memory>
#include <stdexcept>

namespace VoiceNotesTest {

// Shared by the facility and its cameras, so the counts can still be read after a session has
// destroyed its camera.
struct CameraLog {
  int opened = 0;
  int starts = 0;
  int stops = 0;
  int releases = 0;
  QString lastOpened;
};

class FakeCamera final : public CameraController {
public:
  FakeCamera(std::shared_ptr<CameraLog> log, Millis startDelay, bool failStart)
      : m_log(std::move(log)), m_startDelay(startDelay), m_failStart(failStart) {}
  QCoro::Task<> initialize() override {
    m_initialized = true;
    co_return;
  }
  bool isInitialized() const override { return m_initialized; }
  QSize previewSize() const override { return {640, 480}; }
  ValueNotifier<QImage>& preview() override { return m_preview; }
  QCoro::Task<> startVideoRecording(QString path) override {
    // Counted before the delay and the failure, so a start that throws still shows in starts,
    // though it leaves no file.
    ++m_log->starts;
    if (m_startDelay.count() > 0) co_await delay(m_startDelay);
    if (m_failStart) throw std::runtime_error("camera busy");
    m_path = path;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write("ftyp-video");
  }
  QCoro::Task<QString> stopVideoRecording() override {
    ++m_log->stops;
    co_return QStringLiteral("/etc/passwd");
  }
  QCoro::Task<> release() override {
    ++m_log->releases;
    co_return;
  }

private:
  std::shared_ptr<CameraLog> m_log;
  Millis m_startDelay;
  bool m_failStart;
  bool m_initialized = false;
  QString m_path;
  ValueNotifier<QImage> m_preview;
};

class FakeCameras final : public CameraFacility {
public:
  QList<CameraDescription> list{{"back", "Back", CameraLens::back}, {"front", "Front", CameraLens::front}};
  std::shared_ptr<CameraLog> log = std::make_shared<CameraLog>();
  // Read in open(): a change reaches only cameras opened afterwards.
  Millis startDelay{0};
  bool failStart = false;

  QCoro::Task<QList<CameraDescription>> cameras() override { co_return QList<CameraDescription>(list); }
  std::unique_ptr<CameraController> open(const CameraDescription& camera, CameraPreset, bool withAudio) override {
    EXPECT_TRUE(withAudio);
    ++log->opened;
    log->lastOpened = camera.id;
    return std::make_unique<FakeCamera>(log, startDelay, failStart);
  }
};

}  // namespace VoiceNotesTest
