/*
 * Turns a scheme index into the look of the whole application. A table row of colours is expanded
 * into a QPalette and a style sheet, which apply() installs on the application; the index after
 * the last row stands for the desktop's colours and clears the sheet instead. apply() keeps the
 * index in g_applied, which configButtonSheet() and styleList() read, so a list has to be styled
 * again after a change of scheme. The desktop's palette is captured on first use, which must come
 * before anything replaces it.
 */
#include "options/colourschemes.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include <iterator>

namespace velmora {

namespace {

// What a scheme paints: the window colours of the palette, the gradients of
// the bands, buttons and headers, and the content panel.
struct Scheme {
    // kSchemes fills the members by position, and since the others are all QColor, two swapped
    // members would still compile. A new or moved member has to be carried into every row.
    const char* name;
    QColor content;
    QColor window;
    QColor windowText;
    QColor buttonTop;
    QColor buttonBottom;
    QColor buttonText;
    QColor base;
    QColor alternateBase;
    QColor panelTop;
    QColor panelBottom;
    QColor border;
    QColor caption; // text on the panels' gradient
};

// Takes 0xRRGGBB: 0xBFDBFF becomes red 191, green 219, blue 255. Bits above the lowest 24 are
// ignored and the colour is opaque.
QColor rgb(unsigned value)
{
    return QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

// A row's position is its scheme's index, so moving or inserting a row changes what the later
// indexes mean.
const Scheme kSchemes[] = {
    {"Office 2007 Blau", rgb(0xBFDBFF), rgb(0xD7E6F9), rgb(0x000000), rgb(0xF1F7FF), rgb(0xCCDFF7), rgb(0x15428B),
     rgb(0xFFFFFF), rgb(0xEEF4FC), rgb(0xE4EFFD), rgb(0xC2D9F7), rgb(0x8DB2E3), rgb(0x15428B)},
    {"Office 2007 Schwarz", rgb(0x3A3A3A), rgb(0x4B4B4B), rgb(0xF0F0F0), rgb(0x858585), rgb(0x555555), rgb(0xFFFFFF),
     rgb(0xFAFAFA), rgb(0xEBEBEB), rgb(0x6E6E6E), rgb(0x454545), rgb(0x262626), rgb(0xFFFFFF)},
    {"Office 2007 Silber", rgb(0xD0D4DD), rgb(0xE6E9EE), rgb(0x000000), rgb(0xFBFBFC), rgb(0xD6DAE1), rgb(0x3B3B3B),
     rgb(0xFFFFFF), rgb(0xF2F3F6), rgb(0xF2F3F5), rgb(0xCDD1D9), rgb(0xA4ABB6), rgb(0x4C535C)},
    {"Office 2003 Blau", rgb(0xC4DAFA), rgb(0xE3EFFF), rgb(0x000000), rgb(0xF5F9FF), rgb(0xC4DAFA), rgb(0x000000),
     rgb(0xFFFFFF), rgb(0xEEF4FD), rgb(0xDDECFE), rgb(0x9EBFEC), rgb(0x3B619C), rgb(0x0A246A)},
    {"Office 2003 Classic", rgb(0xFFFFFF), rgb(0xE4E2DC), rgb(0x000000), rgb(0xFAF9F7), rgb(0xD8D5CD), rgb(0x000000),
     rgb(0xFFFFFF), rgb(0xF5F4F1), rgb(0xF7F6F3), rgb(0xD4D0C8), rgb(0x808080), rgb(0x000000)},
    {"Office 2003 Olive", rgb(0xEAF0CF), rgb(0xF0F3E1), rgb(0x000000), rgb(0xFBFCF3), rgb(0xD9E2B6), rgb(0x000000),
     rgb(0xFFFFFF), rgb(0xF5F8E8), rgb(0xF4F7DE), rgb(0xC3D09F), rgb(0x8BA05A), rgb(0x2F4A0A)},
    {"Office 2003 Silber", rgb(0xD8D8E6), rgb(0xEDEDF3), rgb(0x000000), rgb(0xFCFCFD), rgb(0xD6D5E2), rgb(0x000000),
     rgb(0xFFFFFF), rgb(0xF3F3F8), rgb(0xF3F3F7), rgb(0xC4C3D6), rgb(0x7C7C94), rgb(0x2A2A3E)},
};

// Starts at 0, so until apply() has run, configButtonSheet() and styleList() act as if the first
// row were in force.
int g_applied = 0;

// Also true for DesktopScheme, which has no row in kSchemes; callers must deal with that index
// before they use it as a subscript.
bool valid(int index)
{
    return index >= 0 && index <= colourschemes::DesktopScheme;
}

// The palette the desktop gave the program, before any scheme was applied.
const QPalette& desktopPalette()
{
    // A static local is set on the first call only, so later calls still return the desktop's
    // palette after apply() has replaced the application's.
    static const QPalette desktop = QApplication::palette();
    return desktop;
}

QString hex(const QColor& c)
{
    return c.name(QColor::HexRgb);
}

QString gradient(const QColor& top, const QColor& bottom)
{
    // Runs from top to bottom, relative to the painted area. The same colour passed twice gives a
    // flat fill, which the selected tab and disabled buttons use.
    return QStringLiteral("qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2)").arg(hex(top), hex(bottom));
}

// Hovered and pressed buttons glow the same warm colours in every scheme.
const QString kHover = QStringLiteral("qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #FFF8DD, stop:1 #FFD97A)");
const QString kPressed = QStringLiteral("qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #F8B048, stop:1 #FDD87E)");

QPalette paletteOf(const Scheme& s)
{
    // A palette has one button colour, not a gradient, so the mean of both ends is taken per
    // channel: in "Office 2007 Blau" green is (247 + 223) / 2 = 235.
    const QColor button = QColor::fromRgbF((s.buttonTop.redF() + s.buttonBottom.redF()) / 2,
                                           (s.buttonTop.greenF() + s.buttonBottom.greenF()) / 2,
                                           (s.buttonTop.blueF() + s.buttonBottom.blueF()) / 2);
    // This constructor derives the remaining roles from the two colours, so the explicit colours
    // must be set after it.
    QPalette p(button, s.window);
    p.setColor(QPalette::WindowText, s.windowText);
    p.setColor(QPalette::ButtonText, s.buttonText);
    p.setColor(QPalette::Base, s.base);
    p.setColor(QPalette::AlternateBase, s.alternateBase);
    // Black suits every row, because the base stays nearly white even where the window is dark
    // (0xFAFAFA in "Office 2007 Schwarz").
    p.setColor(QPalette::Text, Qt::black);
    p.setColor(QPalette::PlaceholderText, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Highlight, rgb(0xF6C667));
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::ToolTipBase, rgb(0xFFFFE1));
    p.setColor(QPalette::ToolTipText, Qt::black);
    // Only "Office 2007 Schwarz" falls below the limit, with a window lightness of 75; its
    // disabled text needs a lighter grey to stand out. The rule for disabled push buttons in
    // styleSheetOf() repeats this test and must agree with it.
    const bool dark = s.window.lightness() < 128;
    // setColor() without a group sets all groups, so the disabled colours have to come after the
    // general ones or they would be overwritten.
    p.setColor(QPalette::Disabled, QPalette::WindowText, dark ? rgb(0xA8A8A8) : rgb(0x8C8C8C));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, dark ? rgb(0xB0B0B0) : rgb(0x8C8C8C));
    p.setColor(QPalette::Disabled, QPalette::Text, rgb(0x8C8C8C));
    p.setColor(QPalette::Disabled, QPalette::Base, s.alternateBase);
    return p;
}

// Rules beginning with # match widgets by object name, so renaming such a widget silently loses
// its style. The others match by class throughout the application.
QString styleSheetOf(const Scheme& s)
{
    const QString panel = gradient(s.panelTop, s.panelBottom);
    const QString button = gradient(s.buttonTop, s.buttonBottom);
    QString sheet;
    // The page band: tabs and the toolbar of the active page.
    sheet += QStringLiteral("#Toolbars { background: %1; border: 1px solid %2; border-radius: 3px; }\n")
                 .arg(panel, hex(s.border));
    sheet += QStringLiteral("#Toolbars QLabel { color: %1; }\n").arg(hex(s.caption));
    sheet += QStringLiteral("#Toolbars QToolButton { color: %1; border: 1px solid transparent; border-radius: 3px; "
                            "padding: 2px 6px; background: transparent; }\n")
                 .arg(hex(s.caption));
    // A pressed button is usually hovered too and both rules weigh the same, so the later one
    // wins: :pressed must stay behind :hover. The push button rules depend on the same order.
    sheet += QStringLiteral("#Toolbars QToolButton:hover { color: black; border-color: #E3B550; background: %1; }\n"
                            "#Toolbars QToolButton:pressed { color: black; border-color: #C48A2A; background: %2; }\n")
                 .arg(kHover, kPressed);
    sheet += QStringLiteral("#PageTabs::tab { color: %1; background: %2; border: 1px solid %3; border-bottom: none; "
                            "border-top-left-radius: 3px; border-top-right-radius: 3px; padding: 4px 12px; "
                            "margin-right: 2px; }\n")
                 .arg(hex(s.windowText), gradient(s.buttonTop, s.buttonBottom), hex(s.border));
    // The selected tab takes the flat colour of the panel's upper edge. Excluding it from the
    // hover rule keeps it from glowing under the mouse.
    sheet += QStringLiteral("#PageTabs::tab:selected { color: %1; background: %2; }\n"
                            "#PageTabs::tab:hover:!selected { color: black; background: %3; }\n")
                 .arg(hex(s.caption), gradient(s.panelTop, s.panelTop), kHover);
    // The title bands above the lists.
    sheet += QStringLiteral("#TitleBand { background: %1; border: 1px solid %2; }\n"
                            "#TitleBand QLabel { color: %3; background: transparent; }\n")
                 .arg(panel, hex(s.border), hex(s.caption));
    // List headers.
    sheet += QStringLiteral("QHeaderView::section { color: %1; background: %2; border: none; "
                            "border-right: 1px solid %3; border-bottom: 1px solid %3; padding: 2px 4px; }\n")
                 .arg(hex(s.caption), panel, hex(s.border));
    // Push buttons of every window.
    sheet += QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 3px; "
                            "padding: 4px 14px; }\n"
                            "QPushButton:default { border: 1px solid #C48A2A; }\n"
                            "QPushButton:hover, QPushButton:focus { color: black; background: %4; }\n"
                            "QPushButton:pressed { color: black; background: %5; }\n"
                            "QPushButton:disabled { color: %6; background: %7; }\n")
                 .arg(hex(s.buttonText), button, hex(s.border), kHover, kPressed,
                      hex(s.window.lightness() < 128 ? rgb(0xA8A8A8) : rgb(0x8C8C8C)), gradient(s.window, s.window));
    return sheet;
}

} // namespace

namespace colourschemes {

// Seven rows hold the indexes 0 to 6, so 7 is free for the desktop. A row added without raising
// DesktopScheme stops the build here.
static_assert(std::size(kSchemes) == DesktopScheme);

int count()
{
    return DesktopScheme + 1;
}

QString name(int index)
{
    // Tested first, because valid() accepts this index although the table has no row for it.
    if (index == DesktopScheme)
        return QStringLiteral("Hoher Kontrast (Desktop-Farben)");
    return valid(index) ? QString::fromUtf8(kSchemes[index].name) : QString();
}

QColor content(int index)
{
    if (index == DesktopScheme)
        return desktopPalette().color(QPalette::Window);
    // An index out of range yields an invalid QColor, which the caller can tell by isValid().
    return valid(index) ? kSchemes[index].content : QColor();
}

void apply(int index)
{
    // An unknown index leaves both the present look and g_applied as they are.
    if (!valid(index))
        return;
    desktopPalette(); // remembered before the first scheme replaces it
    g_applied = index;
    if (index == DesktopScheme) {
        QApplication::setPalette(desktopPalette());
        qApp->setStyleSheet(QString());
        return;
    }
    const Scheme& s = kSchemes[index];
    // The palette colours what the sheet does not name, so both must come from the same row.
    QApplication::setPalette(paletteOf(s));
    qApp->setStyleSheet(styleSheetOf(s));
}

QString configButtonSheet(int index)
{
    // An index out of range means the applied scheme: -1 while g_applied is 2 gives the look of
    // "Office 2007 Silber". The desktop has to leave here, before the table is read.
    if ((valid(index) ? index : g_applied) == DesktopScheme)
        return QString();
    const Scheme& s = kSchemes[valid(index) ? index : g_applied];
    return QStringLiteral("QToolButton { color: %1; background: %2; border: 1px solid %3; border-radius: 3px; "
                          "padding: 2px 6px; }\n"
                          "QToolButton:hover { color: black; background: %4; }\n"
                          "QToolButton:pressed { color: black; background: %5; }\n"
                          "QToolButton::menu-indicator { image: none; }\n")
        .arg(hex(s.buttonText), gradient(s.buttonTop, s.buttonBottom), hex(s.border), kHover, kPressed);
}

QString listSheet(int index)
{
    if (index == DesktopScheme)
        return QString();
    // The gradient's middle colour, #BF7110, is the highlight styleList() puts into the palette;
    // change them together.
    return QStringLiteral("QTableView { selection-color: black; "
                          "selection-background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                          "stop:0 #C77711, stop:0.5 #BF7110, stop:0.5 #BF7110, stop:1 #B0640A); }");
}

void styleList(QWidget* list)
{
    // Uses the scheme applied last, so apply() has to run before this.
    list->setStyleSheet(listSheet(g_applied));
    QPalette p = list->palette();
    if (g_applied == DesktopScheme) {
        // A default palette sets no roles of its own, so the list inherits its colours again and
        // an earlier scheme's highlight is dropped.
        list->setPalette(QPalette());
        return;
    }
    p.setColor(QPalette::Highlight, QColor(0xBF, 0x71, 0x10));
    p.setColor(QPalette::HighlightedText, Qt::black);
    list->setPalette(p);
}

} // namespace colourschemes

} // namespace velmora
