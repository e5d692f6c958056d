#pragma once

class QScrollArea;
class QWidget;

// A frameless, vertically scrolling area that lets the page's own background
// show through it and through its content. Made inside `parent` when given,
// at its size: a tree put into a shown page is styled again, so an area made
// in place styles its content once, and lays it out at about its own width.
QScrollArea* clearScrollArea(QWidget* content, QWidget* parent = nullptr);
