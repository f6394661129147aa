#pragma once

class QScrollArea;
class QWidget;

namespace veltra {

// Wraps page in a frameless, transparent area that scrolls it vertically once large text in a
// small window leaves it too little room; with room to spare the page fills the area as if
// unwrapped. Not a Tab stop: the focus goes to the page's controls, and the one that gets it is
// scrolled into view.
QScrollArea *pageScroll(QWidget *page, QWidget *parent);

}  // namespace veltra
