#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace velmora {

// The pages of the manual (files in its folder "help"), and which of them
// explains the window the user is in. The one place that ties windows to
// pages: the manual's own check (tests/manual) reads the same table.
namespace helppage {
inline const QString Start = QStringLiteral("index.html");
inline const QString Project = QStringLiteral("projekt-anlegen.html");
inline const QString Tasks = QStringLiteral("aufgaben.html");
inline const QString Times = QStringLiteral("zeiten-erfassen.html");
inline const QString Stopwatch = QStringLiteral("stoppuhr.html");
inline const QString Printing = QStringLiteral("drucken.html");
inline const QString ClientPapers = QStringLiteral("papiere.html");
inline const QString Documents = QStringLiteral("dokumente.html");
inline const QString Lists = QStringLiteral("listen.html");
inline const QString Masters = QStringLiteral("stammtabellen.html");
inline const QString Settings = QStringLiteral("einstellungen.html");
inline const QString Backup = QStringLiteral("datensicherung.html");
inline const QString Workstations = QStringLiteral("arbeitsplaetze.html");
inline const QString Server = QStringLiteral("server.html");
inline const QString Jet = QStringLiteral("jet-umstieg.html");
inline const QString Keys = QStringLiteral("tastatur.html");
} // namespace helppage

// The page for `window` as it is now: the main window by the page shown
// (and, on the overview, by the list that has the keyboard), an editor or
// dialog by what it is for. A window without a page of its own (a message)
// takes its owner's; the start page when nothing else fits.
QString helpPageFor(const QWidget* window);

// F1 anywhere in the program, with or without modifier keys, opens the page
// for the window it was pressed in. Made once, by the main window.
class HelpKey : public QObject {
public:
    // `programFolder`: where the manual's folder is looked for first.
    HelpKey(QObject* parent, QString programFolder);
    ~HelpKey() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_programFolder;
};

} // namespace velmora
