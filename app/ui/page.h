#pragma once

#include <QWidget>

class QCheckBox;
class QFrame;

namespace velmora {

// A page of the main window's page band. The window enters a page when it
// becomes the active page and leaves it when another one does.
class Page : public QWidget {
    Q_OBJECT
public:
    explicit Page(QWidget* parent = nullptr) : QWidget(parent) {}

    // The page became the active page: it loads what it shows.
    virtual void enter() {}
    // Another page becomes the active page.
    virtual void leave() {}
    // F5 and the refresh timer: read what the page shows again.
    virtual void refresh() {}
    // The control that has the keyboard on this page, when it has one.
    virtual QWidget* focusTarget() const { return nullptr; }
};

// A strip of one text line above a list or panel: the bold caption, then
// whatever the page adds at its right (named "TitleBand").
QFrame* titleBand(QWidget* parent, const QString& caption);
// A check box at the right end of a title band.
QCheckBox* addTitleCheckBox(QFrame* band, const QString& caption, const QString& objectName);

} // namespace velmora
