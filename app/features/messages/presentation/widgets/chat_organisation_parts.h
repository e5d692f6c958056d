#pragma once

// What the organising pages (archive, folders, notifications, disappearing
// messages, message settings) share: their icons, plain-text labels, the
// note box, the scrolling body, the page frame and pushing a page from one.

#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QVariant>

class QLabel;
class QScrollArea;
class QWidget;

enum class OrganiserIcon {
  archive, unarchive, bell, bellOff, bellRing, timer, timerOff, bin, close, check, search, folder, folderOpen,
  block, download, info, add, dragHandle
};

QPixmap organiserPixmap(OrganiserIcon icon, int size, const QColor& color, qreal dpr = 1.0);
QIcon organiserIcon(OrganiserIcon icon, const QColor& color, int size = 24);

// Plain text at `px` points in `color`; word-wrapped.
QLabel* organiserLabel(const QString& key, const QString& text, int px, bool bold, const QColor& color,
                       QWidget* parent);
// A rounded box with an icon before a muted text.
QWidget* organiserNote(const QString& key, OrganiserIcon icon, const QString& text, QWidget* parent);
// A frameless, transparent scroll area around `body`.
QScrollArea* organiserScroll(QWidget* body);
// The page frame: an app bar with its title (and actions, and a leading
// control in the back button's place while it is shown), then the body.
QWidget* organiserFrame(const QString& title, const QString& route, QWidget* body, QList<QWidget*> actions,
                        QWidget* fab, QWidget* parent, QWidget* leading = nullptr);
// Pushes the screen's page over `from`, not waiting for it.
void pushOrganiserPage(QWidget* from, const QString& screen, const QString& route, const QVariant& input);
// Pops `page` when it is the navigator's current page.
void closeOrganiserPage(QWidget* page);
