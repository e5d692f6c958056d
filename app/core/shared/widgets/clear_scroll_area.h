#pragma once

class QScrollArea;
class QWidget;

// A frameless, vertically scrolling area that lets the page's own background
// show through it and through its content. Made inside `parent` when given:
// a tree put into a shown page is styled again, so an area made in place
// styles its content once.
QScrollArea* clearScrollArea(QWidget* content, QWidget* parent = nullptr);
