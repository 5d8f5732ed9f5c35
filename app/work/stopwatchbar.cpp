#include "work/stopwatchbar.h"

#include "work/stopwatchcommands.h"

#include <QHBoxLayout>
#include <QPainter>

namespace velmora {

namespace {

// A line that takes the width it is given and never asks for more: what does not fit ends in "…"
// (the whole text stays its text, for screen readers, and shows as its tool tip).
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent) : QLabel(parent)
    {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(0);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect area = contentsRect();
        painter.drawText(area, static_cast<int>(alignment()),
                         fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
    }
};

} // namespace

StopwatchBar::StopwatchBar(StopwatchCommands& commands, QWidget* parent)
    : QFrame(parent), m_commands(commands), m_text(new ElidedLabel(this)), m_end(new QToolButton(this)),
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
    // The text takes the width the window has: a long name is shortened, never the window widened.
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
    m_text->setToolTip(QStringLiteral("%1: %2").arg(f->personName, f->subject()));
    show();
}

} // namespace velmora
