#pragma once

#include <QColor>
#include <QString>

class QWidget;

// The seven colour schemes, in the order of the options dialog's list, and
// after them the high-contrast scheme that takes the desktop's own colours.
namespace velmora::colourschemes {

int count();
// The index of "Hoher Kontrast (Desktop-Farben)": the desktop's palette, no
// gradients, and the lists' selection in the desktop's highlight colour.
constexpr int DesktopScheme = 7;
QString name(int index);
// Background of the main window's content panel.
QColor content(int index);
// Styles every window of the program at once: the application's palette
// and style sheet, which each window has from its creation on.
void apply(int index);
// The look of the options button under a scheme.
QString configButtonSheet(int index);
// The style sheet of the four lists: the same selection colours in every
// scheme but the desktop's, which keeps the palette's.
QString listSheet(int index = 0);
// Gives a list the selection colours of every scheme.
void styleList(QWidget* list);

} // namespace velmora::colourschemes
