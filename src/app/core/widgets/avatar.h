#pragma once

#include "core/theme/app_theme.h"

#include <QWidget>

namespace veltra {

// The square before a card's title: a letter or an icon on a tinted, rounded square. It repeats
// what the title says, so screen readers skip it.
//
//   auto *letter = new Avatar(Avatar::Kind::letter, QStringLiteral("M"), theme.tone(ToneRole::primary), card);
//   auto *icon = new Avatar(Avatar::Kind::icon, QStringLiteral("play_circle"), tone, card);
class Avatar : public QWidget {
    Q_OBJECT
public:
    enum class Kind { letter, icon };

    Avatar(Kind kind, const QString &content, Tone tone, QWidget *parent = nullptr, int size = 44);

    QString content() const { return content_; }
    void setContent(Kind kind, const QString &content, const Tone &tone);

    // The first character of the trimmed title, upper-cased; "?" when there is none.
    static QString letterOf(const QString &title);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind kind_;
    QString content_;
    Tone tone_;
};

}  // namespace veltra
