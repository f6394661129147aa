#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace veltra {

class AppVersionLabel;
class ClampedLabel;

// The header of a screen: an optional leading control (a back button), a title block (title,
// one subtitle line cut with an ellipsis, the version label) and the actions at the right, on
// the lowest surface with a line below.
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

    QLabel *titleLabel() const { return title_; }
    ClampedLabel *subtitleLabel() const { return subtitle_; }
    AppVersionLabel *versionLabel() const { return version_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHBoxLayout *row_;
    QWidget *leading_ = nullptr;
    QWidget *middle_ = nullptr;
    QLabel *title_;
    ClampedLabel *subtitle_;
    AppVersionLabel *version_;
};

}  // namespace veltra
