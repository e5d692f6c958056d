#pragma once

// The inline notice of local-only or offline work, or of a reconnect the
// screen asks to show. It follows the connectivity controller by itself;
// while online (and no reconnect is asked) it takes no space.

#include "core/services/lan/connectivity_controller.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;

class HvConnectionBanner final : public QWidget {
  Q_OBJECT
public:
  explicit HvConnectionBanner(bool showReconnecting = false, QString reconnectingText = {},
                              ConnectivityController* controller = nullptr, QWidget* parent = nullptr);

  // What is shown now (or once placed in a page); empty when hidden.
  QString shownText() const;
  QString iconName() const { return m_icon; }

protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  void render();

  bool m_showReconnecting;
  QString m_reconnectingText;
  QPointer<ConnectivityController> m_controller;
  QLabel* m_iconLabel = nullptr;
  QLabel* m_text = nullptr;
  QString m_icon;
  QColor m_tone;
};
