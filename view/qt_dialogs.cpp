#include "view/qt_dialogs.h"

#include <QMessageBox>
#include <QString>

#include "native_window/destroyed_from_outside.h"
#include "view/number_prompt.h"

namespace quorvel {

namespace {

// A box with an OK button that counts as dismissed, as after OK, when its window is destroyed
// from outside.
class Box : public QMessageBox {
public:
    Box(Icon icon, const std::string& title, const std::string& text, QWidget* parent)
        : QMessageBox(icon, QString::fromStdString(title), QString::fromStdString(text), Ok,
                      parent) {}

protected:
    bool nativeEvent(const QByteArray& type, void* message, qintptr* result) override {
        if (destroyed_from_outside(*this, type, message)) {
            // Queued, as the prompt's is: closed from inside the event's handling, it would hang.
            QMetaObject::invokeMethod(this, &QMessageBox::accept, Qt::QueuedConnection);
        }
        return QMessageBox::nativeEvent(type, message, result);
    }
};

}  // namespace

void QtDialogs::show_error(const std::string& title, const std::string& text) {
    Box(QMessageBox::Critical, title, text, parent_).exec();
}

void QtDialogs::show_warning(const std::string& title, const std::string& text) {
    Box(QMessageBox::Warning, title, text, parent_).exec();
}

std::optional<int> QtDialogs::ask_number(const std::string& title, const std::string& text) {
    NumberPrompt prompt(parent_, QString::fromStdString(title), QString::fromStdString(text));
    if (prompt.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return prompt.number();
}

}  // namespace quorvel
