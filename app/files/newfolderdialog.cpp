#include "files/newfolderdialog.h"

#include "ui/errorreport.h"
#include "ui/windowdecoration.h"
#include "ui/windowplacement.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

TForm4::TForm4(QWidget* mainWindow, std::function<void(const QString&)> create)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_mainWindow(mainWindow),
      m_create(std::move(create))
{
    // No parent: the main window is disabled while the dialog is shown,
    // and a disabled window disables the windows it owns.
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("Neuer Ordner"));
    setAttribute(Qt::WA_QuitOnClose, false);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(14, 12, 14, 12);
    v->setSpacing(8);
    auto* label = new QLabel(QStringLiteral("&Name des neuen Ordners:"), this);
    v->addWidget(label);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMinimumWidth(320);
    label->setBuddy(Edit1);
    v->addWidget(Edit1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BTN_Erstellen = new QPushButton(QStringLiteral("&Erstellen"), this);
    BTN_Erstellen->setObjectName(QStringLiteral("BTN_Erstellen"));
    BTN_Erstellen->setDefault(true);
    BTN_Abbrechen = new QPushButton(QStringLiteral("A&bbrechen"), this);
    BTN_Abbrechen->setObjectName(QStringLiteral("BTN_Abbrechen"));
    BTN_Abbrechen->setAutoDefault(false);
    buttons->addWidget(BTN_Erstellen);
    buttons->addWidget(BTN_Abbrechen);
    v->addLayout(buttons);
    v->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(BTN_Erstellen, BTN_Abbrechen);
    setTabOrder(BTN_Abbrechen, Edit1);

    connect(BTN_Erstellen, &QPushButton::clicked, this, [this] { BTN_ErstellenClick(); });
    connect(BTN_Abbrechen, &QPushButton::clicked, this, [this] { BTN_AbbrechenClick(); });
}

void TForm4::setVisible(bool visible)
{
    const bool showing = visible && !isVisible();
    if (showing && m_mainWindow)
        placeOverOwner(this, m_mainWindow); // above the main window, centred on it
    if (showing)
        offerMovingOnly(this); // no minimise or maximise in any window manager
    QDialog::setVisible(visible);
}

void TForm4::FormOpen()
{
    m_mainWindow->setEnabled(false);
    Edit1->clear();
    show();
    raise();
    activateWindow();
    // The name is what the user came to type.
    Edit1->setFocus(Qt::OtherFocusReason);
}

void TForm4::BTN_ErstellenClick()
{
    const QString text = Edit1->text();
    if (!text.trimmed().isEmpty()) {
        // A folder that cannot be made is reported over this dialog, which
        // stays open so the name can be corrected.
        if (!guarded([&] { m_create(text); })) {
            Edit1->setFocus(Qt::OtherFocusReason);
            Edit1->selectAll();
            return;
        }
    }
    giveBackMainWindow();
}

void TForm4::BTN_AbbrechenClick()
{
    giveBackMainWindow();
}

void TForm4::reject()
{
    // Escape and closing the window cancel.
    giveBackMainWindow();
}

void TForm4::giveBackMainWindow()
{
    hide();
    if (m_mainWindow) {
        m_mainWindow->setEnabled(true);
        m_mainWindow->raise();
        m_mainWindow->activateWindow();
    }
}

} // namespace velmora
