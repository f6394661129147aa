#pragma once

#include "core/widgets/clamped_label.h"

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace veltra {

class AppVersionLabel;
class ClampedLabel;

// The header of a screen: an optional leading control (a back button), a title block (title and
// one subtitle line, both cut with an ellipsis, the version label) and the actions at the right,
// on the lowest surface with a line below.
//
//   auto *header = new ScreenHeader(QStringLiteral("Class List"), parent);
//   header->setSubtitle(QStringLiteral("Ada Lovelace  |  STU-7"));
//   header->addAction(syncButton);
//   header->addAction(new AppExitButton(header));
class ScreenHeader : public QWidget {
    Q_OBJECT
public:
    explicit ScreenHeader(const QString &title, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle);
    void setLeading(QWidget *widget);
    // Added after the title block (and after earlier actions), vertically centred.
    void addAction(QWidget *widget);
    // Between the title block and the actions, taking the space that is left.
    void setMiddle(QWidget *widget);
    // Moves the middle widget under the title block (true) or back beside it (false), for
    // headers whose middle needs the full width on narrow windows.
    void setMiddleBelowTitle(bool below);
    bool isMiddleBelowTitle() const { return middleBelow_; }

    QLabel *titleLabel() const { return title_; }
    ClampedLabel *subtitleLabel() const { return subtitle_; }
    AppVersionLabel *versionLabel() const { return version_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void placeMiddle();

    QHBoxLayout *row_;
    QWidget *leading_ = nullptr;
    QWidget *middle_ = nullptr;
    QVBoxLayout *texts_;
    bool middleBelow_ = false;
    ClampedLabel *title_;
    ClampedLabel *subtitle_;
    AppVersionLabel *version_;
};

}  // namespace veltra
