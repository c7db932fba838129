// The property dialog and its two advanced dialogs: the controls that show
// and edit a module's 21 settings, and the write of the settings.
#pragma once

#include <QDialog>

#include <string>

#include "netconfig/protocol.h"

class QComboBox;
class QFormLayout;
class QHideEvent;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace rq71::console::netconfig {

class DeviceListPage;
class TfNhSetDlg;
class TfPhSetDlg;

class TfSetdlg : public QDialog {
    Q_OBJECT
public:
    explicit TfSetdlg(QWidget* parent = nullptr);
    void attach(DeviceListPage* page, TfNhSetDlg* networkOptions, TfPhSetDlg* serialOptions);

    // Fills the controls of all three dialogs from p, in the order of their
    // tables; a list field that is no decimal number throws
    // platform::ConversionError, leaving the controls before it filled.
    void fillControls(const ModuleProperties& p);
    // Copies every control of the three dialogs into p, except the MAC,
    // which Edit3 only shows.
    void collectControls(ModuleProperties& p) const;

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void ComboBox2Change();
    void FormClose();

    QTabWidget* PageControl1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QLineEdit* Edit4 = nullptr;
    QLineEdit* Edit5 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QLineEdit* Edit6 = nullptr;
    QLineEdit* Edit7 = nullptr;
    QLineEdit* Edit8 = nullptr;
    QLineEdit* Edit9 = nullptr;
    QPushButton* Button1 = nullptr;
    QComboBox* ComboBox3 = nullptr;
    QComboBox* ComboBox4 = nullptr;
    QComboBox* ComboBox5 = nullptr;
    QComboBox* ComboBox6 = nullptr;
    QComboBox* ComboBox7 = nullptr;
    QPushButton* Button4 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;

protected:
    // However the dialog goes away (OK, cancel, close button, Escape, the
    // main window closing it), the main window is enabled again.
    void hideEvent(QHideEvent* event) override;

private:
    DeviceListPage* page_ = nullptr;
    TfNhSetDlg* networkOptions_ = nullptr;
    TfPhSetDlg* serialOptions_ = nullptr;
};

// The settings of the two advanced option dialogs, as the fields of
// ModuleProperties hold them.
struct NetworkOptions {
    std::string ConnectMode;
    std::string ConnectTimeout;
};
struct SerialOptions {
    std::string MaxPacketLength;
    std::string MaxCharDelay;
    std::string OnTheFly;
};

// What the two advanced option dialogs share: OK and Cancel under a form;
// OK hands back the options chosen (the page applies them), and every way
// out (the two buttons, Escape, the main window closing it) enables the
// property dialog again.
class OptionsDialog : public QDialog {
    Q_OBJECT
public:
    void attach(TfSetdlg* properties) { properties_ = properties; }

    void Button2Click() { reject(); }
    void done(int result) override;

    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

protected:
    OptionsDialog(QWidget* parent, const char* objectName, const QString& title);
    // The form of the options, then OK and Cancel.
    QFormLayout* form() const { return form_; }

private:
    QFormLayout* form_ = nullptr;
    TfSetdlg* properties_ = nullptr;
};

class TfNhSetDlg : public OptionsDialog {
    Q_OBJECT
public:
    explicit TfNhSetDlg(QWidget* parent = nullptr);

    void FormCreate();
    void Button1Click();

    QComboBox* ComboBox1 = nullptr;
    QComboBox* ComboBox2 = nullptr;

signals:
    void chosen(const rq71::console::netconfig::NetworkOptions& options);
};

class TfPhSetDlg : public OptionsDialog {
    Q_OBJECT
public:
    explicit TfPhSetDlg(QWidget* parent = nullptr);

    void Button1Click();

    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QComboBox* ComboBox1 = nullptr;

signals:
    void chosen(const rq71::console::netconfig::SerialOptions& options);
};

// The list index as a field holds it: decimal, -1 when nothing is selected.
std::string IndexText(const QComboBox* list);

}  // namespace rq71::console::netconfig
