#pragma once

// The dialog that tells which device access a call needs (the microphone,
// and the camera for a video call) and lets the user grant it or open the
// system settings. True when the user chose to grant or to open the
// settings (the caller checks again); false for "Not now" or a dismissal.

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

struct CallPermissionRow {
  QString iconAsset;
  QString title;
  QString description;
};

class CallPermissionGuidePanel : public QWidget {
  Q_OBJECT
public:
  // What the three actions close with: "Not now" false, "Open settings"
  // and "Grant access" true (the former opens the settings after).
  CallPermissionGuidePanel(bool video, std::function<void(bool granted, bool openSettings)> close,
                           QWidget* parent = nullptr);
  static QList<CallPermissionRow> rowsFor(bool video, QWidget* context);
  static QString titleFor(bool video, QWidget* context);
};

QCoro::Task<bool> showCallPermissionGuide(QWidget* context, bool video);
