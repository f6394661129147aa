/*
 * Lays out the loaded session and its loading placeholder. ExamSessionBody puts the list and the
 * editor in one QBoxLayout inside a scrolling page, and resizeEvent turns that layout between a
 * row and a column as the width crosses wideWidth. The loading view repeats the wide arrangement
 * with the same margins, gap and list width, so the panels stand in similar places.
 */
#include "features/exam_session/view/session_body.h"

#include "core/theme/app_theme.h"
#include "core/widgets/loading_skeleton.h"
#include "core/widgets/page_scroll.h"
#include "features/exam_session/view/question_editor.h"
#include "features/exam_session/view/question_list.h"

#include <QBoxLayout>
#include <QScrollArea>
#include <QResizeEvent>

namespace veltra {

namespace {
constexpr int kMargin = 20;
constexpr int kGap = 16;
}  // namespace

ExamSessionBody::ExamSessionBody(QWidget *parent) : QWidget(parent) {
    auto *page = new QWidget;
    auto *frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(pageScroll(page, this));
    layout_ = new QBoxLayout(QBoxLayout::LeftToRight, page);
    layout_->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout_->setSpacing(kGap);
    list_ = new QuestionList(page);
    editor_ = new QuestionEditor(page);
    layout_->addWidget(list_);
    layout_->addWidget(editor_, 1);
    // Matches the LeftToRight start of layout_. resizeEvent relies on this, as it does nothing
    // while the direction stays the same.
    list_->setFixedWidth(listWidth);
}

void ExamSessionBody::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Measures the body itself, not the page inside the scroll area, so a scroll bar that appears
    // cannot flip the layout. 860 gives a row, 859 a column.
    const bool wide = event->size().width() >= wideWidth;
    const auto direction = wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (layout_->direction() == direction) return;
    layout_->setDirection(direction);
    if (wide) {
        // setFixedWidth and setFixedHeight set both minimum and maximum, so the limit of the
        // former direction has to be lifted first, or the list would stay fixed both ways.
        list_->setMinimumHeight(0);
        list_->setMaximumHeight(QWIDGETSIZE_MAX);
        list_->setFixedWidth(listWidth);
    } else {
        list_->setMinimumWidth(0);
        list_->setMaximumWidth(QWIDGETSIZE_MAX);
        list_->setFixedHeight(listHeight);
    }
}

ExamSessionLoadingView::ExamSessionLoadingView(QWidget *parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Loading"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column->setSpacing(kGap);
    auto *bar = new PlaceholderBlock(Radii::medium, this);
    bar->setFixedHeight(LoadingSkeleton::barHeight);
    column->addWidget(bar);
    auto *row = new QHBoxLayout;
    row->setSpacing(kGap);
    auto *narrow = new PlaceholderBlock(Radii::medium, this);
    narrow->setFixedWidth(ExamSessionBody::listWidth);
    row->addWidget(narrow);
    row->addWidget(new PlaceholderBlock(Radii::medium, this), 1);
    column->addLayout(row, 1);
}

}  // namespace veltra
