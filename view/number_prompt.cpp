#include "view/number_prompt.h"

#include <QDialogButtonBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <limits>

#include "native_window/destroyed_from_outside.h"

namespace quorvel {

namespace {

// Digits with an optional sign and nothing else: no group separators, whatever the user's locale.
QLocale plain_numbers() {
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    return c;
}

}  // namespace

NumberPrompt::NumberPrompt(QWidget* parent, const QString& title, const QString& text)
    : QDialog(parent), field_(new QLineEdit(this)) {
    setWindowTitle(title);

    // No bounds beyond int's own: whoever asks decides which numbers mean something.
    auto* validator =
        new QIntValidator(std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), field_);
    validator->setLocale(plain_numbers());
    field_->setValidator(validator);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    // Enter presses the default button; while it is disabled, Enter does nothing at all.
    ok_->setDefault(true);
    ok_->setEnabled(false);
    connect(field_, &QLineEdit::textChanged, this,
            [this] { ok_->setEnabled(number().has_value()); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(text, this));
    layout->addWidget(field_);
    layout->addWidget(buttons);
}

std::optional<int> NumberPrompt::number() const {
    if (!field_->hasAcceptableInput()) {
        return std::nullopt;
    }
    bool whole = false;
    const int value = plain_numbers().toInt(field_->text(), &whole);
    return whole ? std::optional<int>(value) : std::nullopt;
}

bool NumberPrompt::nativeEvent(const QByteArray& type, void* message, qintptr* result) {
    if (destroyed_from_outside(*this, type, message)) {
        // Queued: closed from inside Qt's handling of that event, the prompt hides, but then Qt's
        // xcb plugin (6.4) hangs; closed after it, the prompt goes as after Cancel.
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
    }
    return QDialog::nativeEvent(type, message, result);
}

}  // namespace quorvel
