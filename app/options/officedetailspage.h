#pragma once

#include "data/officedetails.h"

#include <QWidget>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace velmora {

class Database;

// The tab "Büro" of the settings: the office's name, address lines,
// telephone, e-mail, tax number and logo, which every report shows in its
// heading and footer. Reads and writes the database itself.
class OfficeDetailsPage : public QWidget {
    Q_OBJECT
public:
    OfficeDetailsPage(Database& db, QWidget* parent);

    QLineEdit* Name = nullptr;
    QPlainTextEdit* Anschrift = nullptr; // one address line per line
    QLineEdit* Telefon = nullptr;
    QLineEdit* Email = nullptr;
    QLineEdit* Steuernummer = nullptr;
    QLabel* LogoView = nullptr;
    QPushButton* BTN_Logo = nullptr;       // "&Logo wählen …"
    QPushButton* BTN_LogoRemove = nullptr; // "Logo ent&fernen"

    // Fills the fields from the database.
    void load();
    // Writes what was changed; false, after a message, when it cannot be
    // written or a text is too long (nothing is then written).
    bool save();
    // Takes a logo file: PNG or SVG. A file that cannot be read is refused
    // with a message; a picture too large is scaled down, not distorted.
    void chooseLogo(const QString& file);

    OfficeDetails details() const;

    // Puts what `layout` holds so far on a first tab, "Allgemein", and a
    // new page on a second, "Büro"; the tabs take their place in `layout`.
    static OfficeDetailsPage* addAsTab(QBoxLayout& layout, Database& db, QWidget* dialog);

private:
    void showLogo();

    Database& m_db;
    OfficeDetails m_loaded;
    QByteArray m_logo;
    QString m_logoFormat;
    QString m_logoFolder;
};

} // namespace velmora
