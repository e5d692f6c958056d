#pragma once

// Small pieces the AI access pages (connectors, connected apps, MCP access,
// MCP servers) build their rows from: plain-text labels in the design's
// fonts, icons from the asset set and a column that scrolls.

#include <QColor>
#include <QIcon>
#include <QString>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace AiAccessParts {

// Plain text (outside names never become markup), wrapped unless `elide`.
QLabel* text(const QString& value, const QColor& color, qreal pixelSize = 14, int weight = 400,
             QWidget* parent = nullptr);
QLabel* icon(const QString& name, int size, const QColor& color, QWidget* parent = nullptr);
QIcon iconOf(const QString& name, int size, const QColor& color);
// A column inside a scroll area, at most `maxWidth` wide and centred.
QScrollArea* scrollingColumn(QVBoxLayout*& column, int maxWidth = 760);

}  // namespace AiAccessParts
