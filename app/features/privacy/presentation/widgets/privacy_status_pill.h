#pragma once

// A small status pill: the success colour when on, the muted text colour
// when off or neutral; the label in bold over the same colour at 14 %.
// Without a label it reads "—" when neutral, else on or off.

#include <QWidget>

#include <optional>

class PrivacyStatusPill final : public QWidget {
public:
  PrivacyStatusPill(bool on, std::optional<QString> label = std::nullopt, bool neutral = false, QWidget* parent = nullptr);
  QString text() const { return m_text; }
  bool isOn() const { return m_on && !m_neutral; }
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QFont labelFont() const;
  bool m_on;
  bool m_neutral;
  QString m_text;
};
