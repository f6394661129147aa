#pragma once

#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;

namespace veltra {

// A labelled text field: the caption above, an outlined field with a leading icon, and a
// validation message under it in the error colour (hidden until set). The field's accessible
// name is the caption; the message becomes its accessible description while shown. Typing
// does not clear the message: the screen decides when to validate again.
//
//   auto *password = new TextField(QStringLiteral("Exam password"), QStringLiteral("Enter exam password"),
//                                  QStringLiteral("lock"), parent);
//   password->field()->setEchoMode(QLineEdit::Password);
//   password->setError(QStringLiteral("Exam password is required."));
class TextField : public QWidget {
    Q_OBJECT
public:
    TextField(const QString &label, const QString &hint, const QString &iconName, QWidget *parent = nullptr);

    QLineEdit *field() const { return field_; }
    QLabel *caption() const { return caption_; }
    QLabel *errorLabel() const { return error_; }
    QString text() const;

    void setError(const std::optional<QString> &message);
    std::optional<QString> error() const;

    static constexpr int fieldHeight = 44;

private:
    QLabel *caption_;
    QLineEdit *field_;
    QLabel *error_;
};

}  // namespace veltra
