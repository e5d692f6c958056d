#pragma once

// Grouped settings lists: a section (upper-case heading over a bordered box
// of rows with dividers between them) and its rows (icon tile, title,
// subtitle, trailing control, chevron).

#include "core/design_system/halvix_accessible.h"
#include "core/design_system/halvix_ink.h"

#include <QIcon>
#include <QPointer>
#include <QWidget>

#include <functional>

class HalvixTextLabel;
class QVBoxLayout;
class QHBoxLayout;

class HalvixSettingsSection : public QWidget {
  Q_OBJECT
public:
  explicit HalvixSettingsSection(const QString& title, QWidget* parent = nullptr);

  void setTitle(const QString& title);
  QString title() const { return m_title; }
  QString headingText() const;
  void addRow(QWidget* row);
  // Where rows stand: a row made here is not styled again when added.
  QWidget* rowParent() const;
  int rowCount() const { return int(m_rows.size()); }
  int dividerCount() const;

private:
  void restyle();
  void rebuild();

  QString m_title;
  HalvixTextLabel* m_heading;
  QWidget* m_box;
  QVBoxLayout* m_boxLayout;
  QList<QPointer<QWidget>> m_rows;
  QList<QWidget*> m_dividers;
};

class HalvixSettingsRow : public QWidget, public HalvixAccessibleControl {
  Q_OBJECT
public:
  HalvixSettingsRow(const QString& title, const QIcon& icon, QWidget* parent = nullptr);

  // A button named by its title while it can be tapped, else its text.
  HalvixAccessibleState accessibleState() const override;
  void accessibleActivate() override;

  void setTitle(const QString& title);
  void setSubtitle(const QString& subtitle);
  void setIcon(const QIcon& icon);
  // The trailing control; the chevron then shows only with showChevron.
  void setTrailing(QWidget* trailing);
  void setShowChevron(bool show);
  void setOnTap(std::function<void()> onTap);
  // One of a list of choices (a language): a reader hears it as a radio
  // button, checked for the one in use.
  void setChoice(bool chosen);

  QWidget* trailing() const { return m_trailing; }
  bool isChevronShown() const;
  bool isRippling() const { return m_ink.isActive(); }

Q_SIGNALS:
  void tapped();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void restyle();
  void updateEnd();

  QWidget* m_tile;
  HalvixTextLabel* m_titleLabel;
  HalvixTextLabel* m_subtitleLabel;
  QHBoxLayout* m_endLayout;
  QWidget* m_endGap;
  QWidget* m_chevron;
  QPointer<QWidget> m_trailing;
  bool m_showChevron = false;
  bool m_choice = false;
  bool m_chosen = false;
  std::function<void()> m_onTap;
  HalvixInk m_ink;
};
