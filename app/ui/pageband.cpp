/*
 * Shows a row of page tabs between a gear menu and a help button, above a stack that holds one
 * toolbar per page. A page number is at once the tab index, the stack index and the index into
 * m_toolbarLayouts, so the three must stay in step. A change of tab switches the toolbar first and
 * then emits pageChanged; the methods that block the tab bar's signals set the toolbar themselves.
 * The constructor makes the toolbars empty, and addButton and addMenuButton fill them.
 */
#include "ui/pageband.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {
QString withoutMnemonic(QString text)
{
    // A doubled ampersand stands for a visible one, a single one only marks the access key. The
    // pairs are parked as \x01 while the single ones go: "A && &B" becomes "A & B".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

// A command of a button's menu may open a window of its own. The mouse
// leaves the button meanwhile without the button being told, so it would
// stay lit when that window closes; once the command is done, it is told.
void forgetMouseGoneElsewhere(QToolButton* button)
{
    // underMouse is the state Qt keeps for the widget, while the cursor position is read afresh;
    // only when the two disagree is there something to correct.
    if (!button->underMouse() || button->rect().contains(button->mapFromGlobal(QCursor::pos())))
        return;
    button->setAttribute(Qt::WA_UnderMouse, false);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(button, &leave);
    button->update();
}
} // namespace

PageBand::PageBand(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AdvToolBarPager1"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(2, 2, 2, 0);
    m_config = new QToolButton(this);
    m_config->setObjectName(QStringLiteral("ConfigButton"));
    m_config->setToolTip(QStringLiteral("Einstellungen und Verwaltung (Alt+E)"));
    m_config->setText(QStringLiteral("\u2699"));
    m_config->setAccessibleName(QStringLiteral("Einstellungen und Verwaltung"));
    m_config->setAutoRaise(true);
    m_configMenu = new QMenu(m_config);
    m_config->setMenu(m_configMenu);
    m_config->setPopupMode(QToolButton::InstantPopup);
    connect(m_config, &QToolButton::triggered, this, [this] { forgetMouseGoneElsewhere(m_config); });
    top->addWidget(m_config);

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("PageTabs"));
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    // The band is wide enough for all tabs; it takes the free room of its row.
    m_tabs->setUsesScrollButtons(false);
    m_tabs->setFocusPolicy(Qt::NoFocus);
    // The order is that of the page numbers, since a tab's index is used as the page.
    const QStringList captions = {QStringLiteral("Übersicht"), QStringLiteral("&Projekt"),
                                  QStringLiteral("&Aufgaben"), QStringLiteral("&Zeitnahme"),
                                  QStringLiteral("Date&ien"),  QStringLiteral("Zei&tplan")};
    for (const QString& c : captions)
        m_tabs->addTab(c);
    top->addWidget(m_tabs, 1);

    m_help = new QToolButton(this);
    m_help->setObjectName(QStringLiteral("HelpButton"));
    m_help->setText(QStringLiteral("?"));
    m_help->setToolTip(QStringLiteral("Hilfe (F1)"));
    m_help->setAccessibleName(QStringLiteral("Hilfe"));
    m_help->setAutoRaise(true);
    top->addWidget(m_help);
    outer->addLayout(top);

    m_toolbars = new QStackedWidget(this);
    m_toolbars->setObjectName(QStringLiteral("Toolbars"));
    m_toolbars->setFrameShape(QFrame::StyledPanel);
    for (int i = 0; i < PageCount; ++i) {
        auto* bar = new QWidget(m_toolbars);
        auto* layout = new QHBoxLayout(bar);
        layout->setContentsMargins(4, 2, 4, 2);
        layout->setSpacing(2);
        // Groups are inserted before this stretch, which keeps them together at the left;
        // addButton counts on it being the last item.
        layout->addStretch(1);
        m_toolbarLayouts << layout;
        m_toolbars->addWidget(bar);
    }
    outer->addWidget(m_toolbars);

    // The gear has no letter of its own to underline: Alt+E opens its menu.
    auto* gearKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_E), this);
    gearKey->setObjectName(QStringLiteral("ConfigMenuKey"));
    connect(gearKey, &QShortcut::activated, this, [this] {
        // The shortcut belongs to the band, not to the gear, so the gear's own state has to be
        // asked for here.
        if (m_config->isEnabled() && m_config->isVisible())
            m_config->showMenu();
    });

    // Connected only now: the first addTab already makes tab 0 current, and the handler needs the
    // stack of toolbars.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int page) {
        m_toolbars->setCurrentIndex(page);
        emit pageChanged(page);
    });
}

// The page must lie between 0 and PageCount - 1, as it indexes the stack and the layouts directly.
// The group frame owns the button that is returned.
QToolButton* PageBand::addButton(int page, const QString& groupCaption, const QString& buttonCaption, int position)
{
    auto* group = new QFrame(m_toolbars->widget(page));
    group->setFrameShape(QFrame::NoFrame);
    auto* v = new QVBoxLayout(group);
    v->setContentsMargins(4, 0, 4, 0);
    v->setSpacing(0);
    auto* button = new QToolButton(group);
    button->setText(buttonCaption);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setAutoRaise(true);
    button->setMinimumHeight(30);
    button->setFocusPolicy(Qt::NoFocus);
    QFont f = button->font();
    f.setPointSizeF(f.pointSizeF() * 1.05);
    button->setFont(f);
    auto* caption = new QLabel(withoutMnemonic(groupCaption), group);
    caption->setAlignment(Qt::AlignHCenter);
    QFont small = caption->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    caption->setFont(small);
    caption->setEnabled(false);
    // Umlauts over capitals ("Ö") reach above the font's ascent in the small
    // size; the caption is drawn from its top edge, so it gets that room.
    const QFontMetrics metrics(small);
    // The rectangle's top is negative above the baseline: with a top of -12 and an ascent of 10,
    // above is 2 and the margin 3. Where the glyphs fit within the ascent, the margin is 1.
    const int above = -metrics.tightBoundingRect(QStringLiteral("ÄÖÜ")).top() - metrics.ascent();
    caption->setContentsMargins(0, std::max(0, above) + 1, 0, 0);
    v->addWidget(button, 0, Qt::AlignHCenter);
    v->addWidget(caption);
    QHBoxLayout* layout = m_toolbarLayouts[page];
    const int groups = layout->count() - 1; // the stretch stays last
    // With three groups the count is 4 and groups is 3: position 0 puts the new group first, while
    // 3, -1 and 7 all put it behind the others.
    layout->insertWidget(position < 0 || position > groups ? groups : position, group);
    return button;
}

QStringList PageBand::buttonCaptions(int page) const
{
    QStringList captions;
    const QHBoxLayout* layout = m_toolbarLayouts[page];
    for (int i = 0; i < layout->count(); ++i) {
        // The stretch is an item without a widget and is passed over. The captions come from left
        // to right, access key ampersands included.
        if (QWidget* group = layout->itemAt(i)->widget()) {
            if (auto* button = group->findChild<QToolButton*>())
                captions << button->text();
        }
    }
    return captions;
}

QToolButton* PageBand::addMenuButton(int page, const QString& groupCaption, const QString& buttonCaption, QMenu* menu,
                                     int position)
{
    QToolButton* button = addButton(page, groupCaption, buttonCaption, position);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    connect(button, &QToolButton::triggered, this, [button] { forgetMouseGoneElsewhere(button); });
    return button;
}

void PageBand::setTabVisible(int page, bool visible)
{
    // Hiding the current tab makes the tab bar choose another, and with its signals blocked nobody
    // hears of it. The toolbar is therefore set from the tab that is current afterwards, not from
    // the page passed in.
    const QSignalBlocker block(m_tabs);
    m_tabs->setTabVisible(page, visible);
    m_toolbars->setCurrentIndex(m_tabs->currentIndex());
}

void PageBand::setActivePageSilently(int page)
{
    // No pageChanged goes out, even when the page differs from the one shown before.
    const QSignalBlocker block(m_tabs);
    m_tabs->setCurrentIndex(page);
    m_toolbars->setCurrentIndex(page);
}

} // namespace velmora
