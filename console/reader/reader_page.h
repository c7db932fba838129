// The shape every reader page shares: a tab page that builds its own
// controls, runs its own handlers, and reaches the rest of the console only
// through what the window lends it.
#pragma once

#include <QString>
#include <QWidget>

#include "reader/link_state.h"

namespace rq71::console {

class TfrmProgress;

// What the main window lends the pages.
class PageHost {
public:
    virtual LinkState& link() = 0;
    // The status bar's command line (and the tag error box), as every
    // command reports its result.
    virtual void AddCmdLog(const QString& text, int returnCode, int errorCode) = 0;
    virtual void setPanelText(int panel, const QString& text) = 0;
    // The operator asked to close the window while a loop ran.
    virtual bool closeRequested() const = 0;
    // The band chosen on the reader parameter page (0..4).
    virtual int chosenBand() const = 0;
    // Shows the first page, as no page change of the operator's.
    virtual void showFirstPage() = 0;
    // The progress window of the parameter write; may be none.
    virtual TfrmProgress* progress() = 0;

protected:
    ~PageHost() = default;
};

// What a page, and each part of a page that runs commands, reaches
// through the window.
class PageServices {
protected:
    explicit PageServices(PageHost& host) : host_(host), link_(host.link()) {}

    void AddCmdLog(const QString& text, int returnCode, int errorCode) {
        host_.AddCmdLog(text, returnCode, errorCode);
    }
    void setPanelText(int panel, const QString& text) { host_.setPanelText(panel, text); }
    bool closeRequested() const { return host_.closeRequested(); }

    PageHost& host_;
    LinkState& link_;
};

class ReaderPage : public QWidget, protected PageServices {
    Q_OBJECT
public:
    // Built inside the window (parent), so that its controls measure with
    // the window's font; name is the page's object name.
    ReaderPage(const char* name, PageHost& host, QWidget* parent) : QWidget(parent), PageServices(host) {
        setObjectName(QString::fromLatin1(name));
    }

    // The operator turned to this page, or to another one: a page stops
    // what runs on it when it is left.
    virtual void shown() {}
    virtual void left() {}
    // The idle rule while the first page shows: the controls of this page
    // that follow the link.
    virtual void followLink(bool linkOpen) { (void)linkOpen; }
    // The page's own enabling rule, each time the window goes idle; current
    // tells whether the page shows.
    virtual void idle(bool current) { (void)current; }
};

}  // namespace rq71::console
