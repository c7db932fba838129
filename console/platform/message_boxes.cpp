/*
 * Message boxes go through the pointer current, which is the Qt implementation unless a test
 * installs its own. Each helper fixes the title, icon and buttons and calls through current, so an
 * installed implementation sees every box. The Qt show builds a modal QMessageBox, gives its
 * buttons Chinese texts and returns true only when OK ends it.
 */
#include "platform/message_boxes.h"

#include <QMessageBox>
#include <QPushButton>

namespace rq71::console::platform {

namespace {

class QtMessageBoxes final : public MessageBoxes {
public:
    bool show(QWidget* parent, BoxIcon icon, const QString& title, const QString& text,
              BoxButtons buttons) override {
        QMessageBox box(parent);
        box.setWindowTitle(title);
        box.setText(text);
        switch (icon) {
        case BoxIcon::Information: box.setIcon(QMessageBox::Information); break;
        case BoxIcon::Warning: box.setIcon(QMessageBox::Warning); break;
        case BoxIcon::Error: box.setIcon(QMessageBox::Critical); break;
        }
        if (buttons == BoxButtons::Ok) {
            box.setStandardButtons(QMessageBox::Ok);
        } else {
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            // The Cancel button exists only after setStandardButtons, so it can be renamed only
            // after that call.
            box.button(QMessageBox::Cancel)->setText(kCancelText);
            // With OkCancelSafe, Return presses Cancel; Escape always does.
            box.setDefaultButton(buttons == BoxButtons::OkCancelSafe ? QMessageBox::Cancel : QMessageBox::Ok);
            box.setEscapeButton(QMessageBox::Cancel);
        }
        // The console speaks Chinese whether or not Qt's translation is there.
        box.button(QMessageBox::Ok)->setText(kOkText);
        // Escape or closing the window ends the box without OK, so the result is false.
        return box.exec() == QMessageBox::Ok;
    }
};

QtMessageBoxes qtBoxes;
MessageBoxes* current = &qtBoxes;

}  // namespace

MessageBoxes& messageBoxes() { return *current; }

// current only points at the given object, so that object must outlive its use here.
void setMessageBoxes(MessageBoxes* boxes) { current = boxes ? boxes : &qtBoxes; }

void information(QWidget* parent, const QString& text) {
    current->show(parent, BoxIcon::Information, kInfoTitle, text, BoxButtons::Ok);
}

void warning(QWidget* parent, const QString& text) {
    current->show(parent, BoxIcon::Warning, kInfoTitle, text, BoxButtons::Ok);
}

void errorNotice(QWidget* parent, const QString& text) {
    // The error title is shown with the information icon, not BoxIcon::Error.
    current->show(parent, BoxIcon::Information, kErrorTitle, text, BoxButtons::Ok);
}

bool confirm(QWidget* parent, const QString& text) {
    return current->show(parent, BoxIcon::Information, kInfoTitle, text, BoxButtons::OkCancel);
}

bool confirmIrreversible(QWidget* parent, const QString& text) {
    return current->show(parent, BoxIcon::Information, kInfoTitle, text, BoxButtons::OkCancelSafe);
}

}  // namespace rq71::console::platform
