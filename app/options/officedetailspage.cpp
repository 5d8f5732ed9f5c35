/*
 * Edits the office's details on a settings tab, with OfficeDetails doing the reading and writing.
 * load() fills the fields and keeps what it read in m_loaded; save() gathers the fields through
 * details() and writes only if the result differs from that. The logo is held as bytes and format
 * beside the widgets, so choosing or removing one touches the database only when save() runs.
 */
#include "options/officedetailspage.h"

#include "data/database.h"
#include "data/dberror.h"
#include "reports/officelogo.h"
#include "ui/dialogs.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>

namespace velmora {

namespace {

QLineEdit* textField(QWidget* parent, const char* name, int maxLength)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    // The limit holds for typed and pasted text and for setText() alike.
    edit->setMaxLength(maxLength);
    return edit;
}

} // namespace

OfficeDetailsPage::OfficeDetailsPage(Database& db, QWidget* parent) : QWidget(parent), m_db(db)
{
    setObjectName(QStringLiteral("OfficeDetailsPage"));
    auto* form = new QFormLayout(this);
    form->addRow(new QLabel(QStringLiteral("Diese Angaben zeigen alle Reports in Kopf- und Fußzeile."), this));
    Name = textField(this, "Name", 255);
    form->addRow(QStringLiteral("&Name des Büros:"), Name);
    Anschrift = new QPlainTextEdit(this);
    Anschrift->setObjectName(QStringLiteral("Anschrift"));
    // Tab moves on to the next field instead of entering a tab character into the address.
    Anschrift->setTabChangesFocus(true);
    // Room for four lines and 12 pixels more: a line spacing of 16 gives 76. Further lines scroll.
    Anschrift->setFixedHeight(Anschrift->fontMetrics().lineSpacing() * 4 + 12);
    form->addRow(QStringLiteral("&Anschrift (je Zeile eine):"), Anschrift);
    Telefon = textField(this, "Telefon", 100);
    form->addRow(QStringLiteral("&Telefon:"), Telefon);
    Email = textField(this, "Email", 255);
    form->addRow(QStringLiteral("&E-Mail:"), Email);
    Steuernummer = textField(this, "Steuernummer", 100);
    form->addRow(QStringLiteral("&Steuernummer:"), Steuernummer);

    LogoView = new QLabel(this);
    LogoView->setObjectName(QStringLiteral("LogoView"));
    LogoView->setFixedSize(160, 60);
    LogoView->setAlignment(Qt::AlignCenter);
    LogoView->setFrameShape(QFrame::StyledPanel);
    BTN_Logo = new QPushButton(QStringLiteral("&Logo wählen …"), this);
    BTN_Logo->setObjectName(QStringLiteral("BTN_Logo"));
    // Otherwise Enter in one of the text fields could press this button, since push buttons in a
    // dialog are auto-default.
    BTN_Logo->setAutoDefault(false);
    BTN_LogoRemove = new QPushButton(QStringLiteral("Logo ent&fernen"), this);
    BTN_LogoRemove->setObjectName(QStringLiteral("BTN_LogoRemove"));
    BTN_LogoRemove->setAutoDefault(false);
    auto* logoRow = new QHBoxLayout;
    logoRow->addWidget(LogoView);
    auto* logoButtons = new QVBoxLayout;
    logoButtons->addWidget(BTN_Logo);
    logoButtons->addWidget(BTN_LogoRemove);
    logoButtons->addStretch(1);
    logoRow->addLayout(logoButtons);
    logoRow->addStretch(1);
    form->addRow(QStringLiteral("Logo (PNG oder SVG):"), logoRow);

    connect(BTN_Logo, &QPushButton::clicked, this, [this] {
        // Starts where the last logo was picked; before the first pick, in the user's pictures
        // folder.
        QString folder = m_logoFolder;
        if (folder.isEmpty())
            folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        const QString file = Dialogs::instance().openFileName(this, QStringLiteral("Logo wählen"), folder,
                                                              QStringLiteral("Bilder (*.png *.svg)"));
        if (!file.isEmpty())
            chooseLogo(file);
    });
    connect(BTN_LogoRemove, &QPushButton::clicked, this, [this] {
        // Data and format are cleared together so that they always describe the same picture.
        m_logo.clear();
        m_logoFormat.clear();
        showLogo();
    });
}

OfficeDetailsPage* OfficeDetailsPage::addAsTab(QBoxLayout& layout, Database& db, QWidget* dialog)
{
    auto* tabs = new QTabWidget(dialog);
    tabs->setObjectName(QStringLiteral("OptionTabs"));
    tabs->setAccessibleName(QStringLiteral("Seiten der Einstellungen"));
    auto* general = new QWidget(tabs);
    auto* inner = new QVBoxLayout(general);
    inner->setSpacing(layout.spacing());
    // takeAt(0) shortens the layout with each turn, so the loop ends when it is empty and the
    // order is kept.
    while (layout.count() > 0) {
        QLayoutItem* item = layout.takeAt(0);
        if (QWidget* w = item->widget()) {
            inner->addWidget(w);
            // addWidget() makes an item of its own for the widget, so the old wrapper has to be
            // deleted here.
            delete item;
        } else if (QLayout* l = item->layout()) {
            // A nested layout is itself the item and passes to the new parent; deleting it as
            // above would destroy it.
            inner->addLayout(l);
        } else {
            inner->addItem(item);
        }
    }
    tabs->addTab(general, QStringLiteral("Allgemein"));
    auto* page = new OfficeDetailsPage(db, tabs);
    tabs->addTab(page, QStringLiteral("Büro"));
    layout.addWidget(tabs);
    return page;
}

void OfficeDetailsPage::load()
{
    m_loaded = OfficeDetails::load(m_db);
    Name->setText(m_loaded.name);
    Anschrift->setPlainText(m_loaded.address.join(QLatin1Char('\n')));
    Telefon->setText(m_loaded.phone);
    Email->setText(m_loaded.email);
    Steuernummer->setText(m_loaded.taxNumber);
    m_logo = m_loaded.logo;
    m_logoFormat = m_loaded.logoFormat;
    showLogo();
}

OfficeDetails OfficeDetailsPage::details() const
{
    OfficeDetails d;
    d.name = Name->text().trimmed();
    // Lines are trimmed and blank ones dropped: "Hof 1", "" and " Ort " become two address lines.
    for (const QString& line : Anschrift->toPlainText().split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            d.address << line.trimmed();
    }
    d.phone = Telefon->text().trimmed();
    d.email = Email->text().trimmed();
    d.taxNumber = Steuernummer->text().trimmed();
    d.logo = m_logo;
    // Without a logo the format is always empty, so a leftover format cannot make the details look
    // changed.
    d.logoFormat = m_logo.isEmpty() ? QString() : m_logoFormat;
    return d;
}

bool OfficeDetailsPage::save()
{
    const OfficeDetails d = details();
    // Unchanged details count as saved, without any access to the database.
    if (d == m_loaded)
        return true;
    try {
        d.save(m_db);
    } catch (const DbError& e) {
        Dialogs::instance().error(
            this, QStringLiteral("Büro"),
            QStringLiteral("Die Angaben des Büros wurden nicht gespeichert.\n\n%1").arg(e.message()));
        // m_loaded keeps its old value, so the next save() tries to write again.
        return false;
    }
    m_loaded = d;
    return true;
}

void OfficeDetailsPage::chooseLogo(const QString& file)
{
    // Remembered before the file is read, so even after a refused file the next choice starts in
    // its folder.
    m_logoFolder = QFileInfo(file).absolutePath();
    const LogoFile logo = readLogoFile(file);
    // Returns before m_logo is touched, so the previous logo stays.
    if (!logo.error.isEmpty()) {
        Dialogs::instance().error(this, QStringLiteral("Logo"), logo.error);
        return;
    }
    m_logo = logo.data;
    m_logoFormat = logo.format;
    showLogo();
    if (logo.scaled)
        Dialogs::instance().information(this, QStringLiteral("Logo"), logo.notice);
}

void OfficeDetailsPage::showLogo()
{
    const QImage image = logoImage(m_logo, m_logoFormat, 320);
    if (image.isNull()) {
        LogoView->setPixmap(QPixmap());
        LogoView->setText(QStringLiteral("kein Logo"));
    } else {
        // The picture has to fit 152 x 52 pixels, the view less 8 each way: one of 320 x 80
        // becomes 152 x 38.
        LogoView->setPixmap(QPixmap::fromImage(
            image.scaled(LogoView->size() - QSize(8, 8), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    // Depends on the data, not on the picture, so a logo that cannot be drawn can still be
    // removed.
    BTN_LogoRemove->setEnabled(!m_logo.isEmpty());
}

} // namespace velmora
