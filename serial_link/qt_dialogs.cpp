#include "serial_link/qt_dialogs.h"

#include <QMessageBox>
#include <QString>

#include "serial_link/number_prompt.h"

namespace quorvel {

void QtDialogs::show_error(const std::string& title, const std::string& text) {
    QMessageBox::critical(parent_, QString::fromStdString(title), QString::fromStdString(text));
}

void QtDialogs::show_warning(const std::string& title, const std::string& text) {
    QMessageBox::warning(parent_, QString::fromStdString(title), QString::fromStdString(text));
}

std::optional<int> QtDialogs::ask_number(const std::string& title, const std::string& text) {
    NumberPrompt prompt(parent_, QString::fromStdString(title), QString::fromStdString(text));
    if (prompt.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return prompt.number();
}

}  // namespace quorvel
