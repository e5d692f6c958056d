#pragma once

// One screen or window of this computer that a call can share, as the
// desktop capture facility lists it, and that facility's live changes.

#include <QByteArray>
#include <QObject>
#include <QString>

enum class ScreenSourceKind { screen, window };

struct ScreenCaptureSource {
  QString id;
  QString name;          // may be empty
  QByteArray thumbnail;  // encoded picture bytes; may be empty
  ScreenSourceKind kind = ScreenSourceKind::screen;
  bool operator==(const ScreenCaptureSource&) const = default;
};

// Each signal carries the source record with its id.
class ScreenSourceEvents : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;

Q_SIGNALS:
  void added(const ScreenCaptureSource& source);
  void removed(const ScreenCaptureSource& source);
  void nameChanged(const ScreenCaptureSource& source);
  void thumbnailChanged(const ScreenCaptureSource& source);
};
