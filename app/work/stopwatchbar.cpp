#include "work/stopwatchbar.h"

#include "work/stopwatchcommands.h"

#include <QHBoxLayout>

namespace velmora {

StopwatchBar::StopwatchBar(StopwatchCommands& commands, QWidget* parent)
    : QFrame(parent), m_commands(commands), m_text(new QLabel(this)), m_end(new QToolButton(this)),
      m_discard(new QToolButton(this))
{
    setObjectName(QStringLiteral("StopwatchBar"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    QPalette highlighted = palette();
    highlighted.setColor(QPalette::Window, palette().color(QPalette::AlternateBase));
    setPalette(highlighted);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 2, 4, 2);
    m_text->setObjectName(QStringLiteral("StopwatchText"));
    m_text->setTextFormat(Qt::PlainText);
    row->addWidget(m_text, 1);
    m_end->setDefaultAction(commands.endAction());
    m_end->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_discard->setDefaultAction(commands.discardAction());
    m_discard->setToolButtonStyle(Qt::ToolButtonTextOnly);
    row->addWidget(m_end);
    row->addWidget(m_discard);

    connect(&commands, &StopwatchCommands::changed, this, [this] { showState(); });
    connect(&commands, &StopwatchCommands::ticked, this, [this] { showState(); });
    showState();
}

void StopwatchBar::showState()
{
    const auto f = m_commands.followed();
    if (!f || f->ended()) {
        hide();
        return;
    }
    // The elapsed time first, so that a cut-off line keeps it.
    m_text->setText(QStringLiteral("Zeitnahme läuft  %1   %2: %3")
                        .arg(f->elapsedText(stopwatches::now()), f->personName, f->subject()));
    show();
}

} // namespace velmora
