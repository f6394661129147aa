#pragma once

#include "core/widgets/surface.h"
#include "features/exam_session/model/exam_session_item_model.h"

#include <QRadioButton>

#include <functional>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace veltra {

class BusyIndicator;

// One question in the list: its number in a circle, "Q" and the number, its points, and a mark
// (saving, answered, not answered). A radio button to screen readers and the keyboard: the
// arrow keys move between questions.
class QuestionListEntry : public QRadioButton {
    Q_OBJECT
public:
    QuestionListEntry(int number, qint64 points, QWidget *parent = nullptr);

    void setMarks(bool answered, bool saving);
    void setLastInList(bool last);
    bool isAnsweredMark() const { return answered_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static QString pointsText(qint64 points);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateDescription();

    int number_;
    qint64 points_;
    bool answered_ = false;
    bool saving_ = false;
    bool last_ = false;
    BusyIndicator *spinner_;
};

// The questions of the session in their order, in a bordered, rounded, scrolling panel.
class QuestionList : public Surface {
    Q_OBJECT
public:
    explicit QuestionList(QWidget *parent = nullptr);

    // Builds the entries again only when the questions themselves change.
    void setItems(const std::vector<ExamSessionItemModel> &items);
    void setValues(int currentIndex, const std::function<bool(int)> &answered, const std::function<bool(int)> &saving,
                   bool submitOnly);
    // The marks of one entry only (a keystroke changes no other).
    void setMarks(int index, bool answered, bool saving);

    QuestionListEntry *entry(int index) const;
    int count() const { return static_cast<int>(entries_.size()); }

signals:
    void selected(int index);

private:
    QScrollArea *scroll_;
    QWidget *content_;
    QVBoxLayout *column_;
    std::vector<qint64> itemIds_;
    std::vector<QuestionListEntry *> entries_;
    int current_ = -1;
};

}  // namespace veltra
