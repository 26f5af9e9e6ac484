#include "serial_link/qt_dialogs.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QString>
#include <limits>

namespace quorvel {

void QtDialogs::show_error(const std::string& title, const std::string& text) {
    QMessageBox::critical(parent_, QString::fromStdString(title), QString::fromStdString(text));
}

void QtDialogs::show_warning(const std::string& title, const std::string& text) {
    QMessageBox::warning(parent_, QString::fromStdString(title), QString::fromStdString(text));
}

std::optional<int> QtDialogs::ask_number(const std::string& title, const std::string& text) {
    // No bounds: whoever asks decides which numbers mean something.
    bool accepted = false;
    const int number = QInputDialog::getInt(
        parent_, QString::fromStdString(title), QString::fromStdString(text), 0,
        std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 1, &accepted);
    if (!accepted) {
        return std::nullopt;
    }
    return number;
}

}  // namespace quorvel
