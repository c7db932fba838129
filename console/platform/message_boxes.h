// Message boxes behind one interface, so tests can see and answer them.
#pragma once

#include <QString>

class QWidget;

namespace rq71::console::platform {

enum class BoxIcon { Information, Warning, Error };
// OkCancelSafe: a question before what cannot be undone; Cancel is the
// default, so Return or Escape sends nothing.
enum class BoxButtons { Ok, OkCancel, OkCancelSafe };

inline const QString kInfoTitle = QStringLiteral("信息提示");
inline const QString kErrorTitle = QStringLiteral("错误提示");

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Modal; returns true when the operator chose OK.
    virtual bool show(QWidget* parent, BoxIcon icon, const QString& title, const QString& text,
                      BoxButtons buttons) = 0;
};

// The boxes in use: Qt's own unless a test installed others.
MessageBoxes& messageBoxes();
// nullptr puts Qt's boxes back. The caller keeps ownership.
void setMessageBoxes(MessageBoxes* boxes);

// "信息提示", information icon, OK.
void information(QWidget* parent, const QString& text);
// "信息提示", warning icon, OK.
void warning(QWidget* parent, const QString& text);
// "错误提示" with the information icon, OK.
void errorNotice(QWidget* parent, const QString& text);
// "信息提示", OK and Cancel; true for OK.
bool confirm(QWidget* parent, const QString& text);
// As confirm, with Cancel the default: for operations that cannot be undone.
bool confirmIrreversible(QWidget* parent, const QString& text);

// The button texts of the boxes, in the console's language.
inline const QString kOkText = QStringLiteral("确定");
inline const QString kCancelText = QStringLiteral("取消");

}  // namespace rq71::console::platform
