#include "files/filepanel.h"

#include "files/filecommands.h"
#include "files/filepage.h"

#include <QFrame>
#include <QVBoxLayout>

namespace velmora {

FilePanel::FilePanel(QWidget* parent) : Page(parent)
{
    setObjectName(QStringLiteral("PN_Files"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(0);
    v->addWidget(titleBand(this, QStringLiteral("Dateien")));
    m_page = new FilePage(this);
    v->addWidget(m_page, 1);
}

void FilePanel::enter()
{
    if (m_commands)
        m_commands->enterPage();
}

void FilePanel::leave()
{
    if (m_commands)
        m_commands->leavePage();
}

} // namespace velmora
