#pragma once

#include <QString>

class QWidget;

namespace velmora {

// The manual's page `page` (a file name in the manual's folder "help"): the
// first of the program's folders (programFileFolders) that holds it; the
// manual's start page there when the page is missing; empty when no folder
// holds the manual.
QString helpPagePath(const QString& programFolder, const QString& page);

// The sentence that ends a message asking the user to do something the
// manual explains: the page by its title as the manual's contents name it
// ("Mehr dazu im Handbuch unter „Stammtabellen“.").
QString seeManual(const QString& pageTitle);

// Opens the manual at `page` with the desktop's program for it (a web
// browser); says so, naming the file, when none can show it or the manual is
// not installed.
void openHelpPage(QWidget* parent, const QString& programFolder, const QString& page);

} // namespace velmora
