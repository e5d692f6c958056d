#pragma once

// The pieces of the small choice pages of the settings (auto-download,
// ringtone): an information card and a tappable choice line with a tinted
// icon tile, its label, an optional description and a check mark when
// chosen.

#include <QIcon>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace SettingsChoiceRows {
// "wifi" names "assets/icons/wifi.svg"; "bell" is the navigation bell.
QIcon assetIcon(const QString& name, int size, const QColor& color);
QWidget* infoCard(const QString& iconName, const QString& text, QWidget* context);
// The page's reading side, whatever script a text is in (a Latin name on an
// Arabic page keeps to the right).
Qt::Alignment readingSide(const QWidget* context);
}  // namespace SettingsChoiceRows

class SettingsChoiceRow final : public QWidget {
  Q_OBJECT
public:
  SettingsChoiceRow(const QString& key, const QString& iconName, const QString& label, const QString& description,
                    bool selected, std::function<void()> onTap, QWidget* parent = nullptr);
  bool isSelected() const { return m_selected; }
  QString label() const { return m_label; }

protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  bool m_selected;
  QString m_label;
  std::function<void()> m_onTap;
};
