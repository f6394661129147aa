#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QButtonGroup;
class QRadioButton;

namespace veltra {

// One choice among a few, drawn as joined segments with rounded ends. Screen readers see radio
// buttons; the arrow keys move the choice, Tab enters and leaves the row.
//
//   auto *selector = new SegmentedSelector({{"All", "grid_view"}, {"With exams", "assignment"}}, true, parent);
//   connect(selector, &SegmentedSelector::selected, this, [this](int index) { ... });
class SegmentedSelector : public QWidget {
    Q_OBJECT
public:
    struct Choice {
        QString label;
        QString iconName;
    };

    // checkMarkOnSelected: the selected segment shows a check mark in place of its icon.
    SegmentedSelector(QList<Choice> choices, bool checkMarkOnSelected, QWidget *parent = nullptr);

    int current() const;
    // Selects without emitting selected().
    void setCurrent(int index);
    QRadioButton *segment(int index) const;
    int count() const { return static_cast<int>(choices_.size()); }

    static constexpr int preferredHeight = 38;

signals:
    // The student chose another segment.
    void selected(int index);

private:
    QList<Choice> choices_;
    QButtonGroup *group_;
};

}  // namespace veltra
