#pragma once

// The small socket glyph of schedules and rule cards: the icon key's SVG
// filled with the online colour when the socket is switched on and with the
// secondary text colour when it is off, following the active theme.

#include <QString>
#include <QWidget>

class SocketIcon : public QWidget {
public:
  explicit SocketIcon(QString iconKey, bool isOn = true, int size = 16, QWidget* parent = nullptr);

  const QString& iconKey() const { return m_iconKey; }
  bool isOn() const { return m_isOn; }
  QSize sizeHint() const override { return {m_size, m_size}; }
  // The glyph as drawn now, at the widget's pixel ratio.
  QPixmap glyph() const;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString m_iconKey;
  bool m_isOn;
  int m_size;
};
