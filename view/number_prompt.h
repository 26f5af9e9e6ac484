#pragma once

#include <QDialog>
#include <optional>

class QLineEdit;
class QPushButton;

namespace quorvel {

// A modal prompt for a whole number that starts empty. OK, and Enter with it, take only a whole
// number in int's range, so a stray Enter picks nothing; Escape, closing the prompt or its window
// destroyed from outside cancels.
class NumberPrompt : public QDialog {
    Q_OBJECT

public:
    NumberPrompt(QWidget* parent, const QString& title, const QString& text);

    // What the field holds, when it is a whole number; the prompt's answer once it is accepted.
    std::optional<int> number() const;

    QLineEdit& field() { return *field_; }

protected:
    bool nativeEvent(const QByteArray& type, void* message, qintptr* result) override;

private:
    QLineEdit* field_;
    QPushButton* ok_;
};

}  // namespace quorvel
