/*
 * Puts a title band over a file page that is built on first need, and passes that page's signals
 * on as its own. Callers reach the page through filePage(), while focusTarget() looks without
 * building it. Entering and leaving go to the commands object, if one was set.
 */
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
    m_page.setMake([this] { return std::make_unique<FilePage>(this); },
                   [this, v](FilePage& page) {
                       // Made while the panel may be showing: shown and laid out at once.
                       v->addWidget(&page, 1);
                       page.show();
                       v->activate();
                       connect(&page, &FilePage::fileActivated, this, &FilePanel::fileActivated);
                       connect(&page, &FilePage::filesDropped, this, &FilePanel::filesDropped);
                   });
}

// Kept out of the header, where FilePage is only declared and could not be deleted.
FilePanel::~FilePanel() = default;

FilePage* FilePanel::filePage()
{
    return m_page.get();
}

void FilePanel::enter()
{
    if (m_commands)
        m_commands->enterPage();
}

QWidget* FilePanel::focusTarget() const
{
    // ifMade() keeps a mere question about the focus from building the page.
    const FilePage* page = m_page.ifMade();
    return page ? page->FileListView : nullptr;
}

void FilePanel::leave()
{
    if (m_commands)
        m_commands->leavePage();
}

} // namespace velmora
