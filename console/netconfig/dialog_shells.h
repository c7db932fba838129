// The network module dialogs, created at start and closed with the main
// window. Their content comes with the network configuration work.
#pragma once

#include <QDialog>

namespace rq71::console::netconfig {

class TlocateForm : public QDialog {
    Q_OBJECT
public:
    explicit TlocateForm(QWidget* parent = nullptr);
};

class TChangeIPdlg : public QDialog {
    Q_OBJECT
public:
    explicit TChangeIPdlg(QWidget* parent = nullptr);
};

class TfSetdlg : public QDialog {
    Q_OBJECT
public:
    explicit TfSetdlg(QWidget* parent = nullptr);
};

class TfNhSetDlg : public QDialog {
    Q_OBJECT
public:
    explicit TfNhSetDlg(QWidget* parent = nullptr);
};

class TfPhSetDlg : public QDialog {
    Q_OBJECT
public:
    explicit TfPhSetDlg(QWidget* parent = nullptr);
};

}  // namespace rq71::console::netconfig
