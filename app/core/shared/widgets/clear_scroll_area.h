#pragma once

class QScrollArea;
class QWidget;

// A frameless, vertically scrolling area that lets the page's own background
// show through it and through its content.
QScrollArea* clearScrollArea(QWidget* content);
