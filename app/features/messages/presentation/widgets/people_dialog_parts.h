#pragma once

// The pieces the new conversation and new call dialogs are built of: the
// round initial avatar, the icon buttons, the section headings and the
// search field, all painted from the active design's colours.

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <functional>

enum class PeopleIcon { call, video, addPerson, close, chevron, group, search, person };

class PeopleIconButton final : public QToolButton {
public:
  PeopleIconButton(PeopleIcon icon, const QString& tooltip, std::function<void()> onPressed, QWidget* parent = nullptr);
  void setIcon(PeopleIcon icon);
  void setColor(const QColor& color);
  PeopleIcon peopleIcon() const { return m_icon; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  PeopleIcon m_icon;
  QColor m_color;
};

// A row of the lists: on a card (rounded, in the raised surface colour) or
// plain, running `onTap` when clicked outside its buttons.
class PeopleCard final : public QFrame {
public:
  explicit PeopleCard(std::function<void()> onTap = {}, QWidget* parent = nullptr);
  void setFilled(bool filled) { m_filled = filled; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  std::function<void()> m_onTap;
  bool m_filled = true;
};

class PeopleAvatar final : public QWidget {
public:
  // An empty label shows a small person.
  PeopleAvatar(const QString& label, int size, QWidget* parent = nullptr);
  QString initial() const { return m_initial; }
  void setFill(const QColor& fill, const QColor& ink);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString m_initial;
  QColor m_fill, m_ink;
  bool m_customFill = false;
};

class AppLocalizations;
class QLayout;

namespace PeopleDialogParts {

const AppLocalizations& texts(const QWidget* widget);
// Takes every item out; their widgets go later.
void clearLayout(QLayout* layout);

QLabel* plainLabel(const QString& text, QWidget* parent, const QString& key = {});
// The bold heading with the count at the other end.
QWidget* heading(const QString& title, int count, const QString& key, QWidget* parent);
// The scrolling list area, in the panel's colour.
QWidget* listArea(const QString& key, QWidget* parent, QWidget** inner);
// `text` ("a • b • c") laid out in the widget's reading direction whatever
// script it starts with, each left-to-right part keeping its own order.
QString inReadingOrder(const QString& text, const QWidget* widget);
// An outlined field; `searchIcon` puts a magnifier in front of the text.
QLineEdit* searchField(const QString& label, const QString& key, QWidget* parent, bool searchIcon = true);
// The panel's own background, border and corners.
void stylePanel(QWidget* panel);
void paintIcon(QPainter& p, PeopleIcon icon, const QRectF& box, const QColor& color, bool rtl);

}  // namespace PeopleDialogParts
