#pragma once

#include <QWidget>

class QBoxLayout;

namespace veltra {

class QuestionEditor;
class QuestionList;

// The loaded session: the question list and the question editor. From 860 logical pixels on,
// the list is a column 188 wide on the left; narrower, a strip 118 high on top. When large text
// leaves the editor too little height, the whole body scrolls rather than squeezing the answer.
class ExamSessionBody : public QWidget {
    Q_OBJECT
public:
    static constexpr int wideWidth = 860;
    static constexpr int listWidth = 188;
    static constexpr int listHeight = 118;

    explicit ExamSessionBody(QWidget *parent = nullptr);

    QuestionList *list() const { return list_; }
    QuestionEditor *editor() const { return editor_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QBoxLayout *layout_;
    QuestionList *list_;
    QuestionEditor *editor_;
};

// Stands where the session will be while it opens: a bar across the full width, and below it a
// narrow panel beside a wide one. No text; screen readers hear "Loading".
class ExamSessionLoadingView : public QWidget {
    Q_OBJECT
public:
    explicit ExamSessionLoadingView(QWidget *parent = nullptr);
};

}  // namespace veltra
