/*
 * Builds the scroll area and hands the page over to it, so deleting the area deletes the page too.
 */
#include "core/widgets/page_scroll.h"

#include <QScrollArea>

namespace veltra {

QScrollArea *pageScroll(QWidget *page, QWidget *parent) {
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // Without this the page would keep its own size instead of following the area's.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(page);
    page->setAutoFillBackground(false);  // after setWidget(), which turns it on
    return scroll;
}

}  // namespace veltra
