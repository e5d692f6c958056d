#pragma once

// Pieces the add device, provisioning and add socket pages share: a page
// body that is built again from its controller on every change of state,
// look or language, and the alert-coloured warning box.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QScrollArea;
class QVBoxLayout;

// A scrolling column whose content `build` fills afresh on rebuild(); the
// scroll position is kept. Rebuilds are folded into one per turn.
class AddDeviceBody : public QWidget {
  Q_OBJECT
public:
  explicit AddDeviceBody(std::function<void(QVBoxLayout* column)> build, QWidget* parent = nullptr);
  void rebuild();
  // Builds now (tests and first show).
  void buildNow();

private:
  std::function<void(QVBoxLayout* column)> m_build;
  QScrollArea* m_scroll = nullptr;
  QPointer<QWidget> m_content;
  bool m_pending = false;
};

namespace AddDeviceParts {
// A box in the alert colour with a warning mark and `text`.
QWidget* warningBox(const QString& text, QWidget* parent = nullptr);
// Plain wrapped text at `pixelSize` in `color`.
QWidget* text(const QString& text, int pixelSize, const QColor& color, QWidget* parent = nullptr);
}  // namespace AddDeviceParts
