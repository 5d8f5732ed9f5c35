#include "dateedit.h"

#include "dialogs.h"
#include "values.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QScreen>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

// The format with single letters for day and month, so that "1.2.2024"
// reads as well as "01.02.2024".
QString relaxed(QString format)
{
    format.replace(QLatin1String("dd"), QLatin1String("d"));
    format.replace(QLatin1String("MM"), QLatin1String("M"));
    return format;
}

// Once the focus has been taken back from a mouse click into another
// control, eats the press that is still on its way to that control: the
// click counts as not made.
class PressEater : public QObject {
public:
    explicit PressEater(QWidget* field) : QObject(field), m_field(field)
    {
        qApp->installEventFilter(this);
        QTimer::singleShot(0, this, [this] { deleteLater(); });
    }
    ~PressEater() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) &&
            watched->isWidgetType() && watched != m_field) {
            deleteLater();
            return true;
        }
        return false;
    }

private:
    QWidget* m_field;
};

// The small triangle of a drop-down button.
QIcon dropIcon(const QColor& color)
{
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPolygon(QPolygonF({QPointF(2, 4), QPointF(10, 4), QPointF(6, 9)}));
    return QIcon(pixmap);
}

} // namespace

DateEdit::DateEdit(QWidget* parent) : QLineEdit(parent)
{
    auto* drop = addAction(dropIcon(palette().color(QPalette::Text)), QLineEdit::TrailingPosition);
    drop->setToolTip(QStringLiteral("Kalender"));
    connect(drop, &QAction::triggered, this, [this] {
        if (calendarVisible())
            hideCalendar();
        else
            showCalendar();
    });

    m_popup = new QFrame(this, Qt::Popup);
    m_popup->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(m_popup);
    layout->setContentsMargins(1, 1, 1, 1);
    m_calendar = new QCalendarWidget(m_popup);
    m_calendar->setGridVisible(false);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    layout->addWidget(m_calendar);
    connect(m_calendar, &QCalendarWidget::clicked, this, &DateEdit::chooseDay);
    connect(m_calendar, &QCalendarWidget::activated, this, &DateEdit::chooseDay);
}

QString DateEdit::format(const QDate& date)
{
    return date.isValid() ? date.toString(shortDateFormat()) : QString();
}

std::optional<QDate> DateEdit::parse(const QString& input)
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QString strict = shortDateFormat();
    for (const QString& format : {strict, relaxed(strict)}) {
        const QDate d = QDate::fromString(text, format);
        if (d.isValid())
            return d;
    }
    // A two-digit year lies within fifty years of today.
    QString shortYear = relaxed(strict);
    shortYear.replace(QLatin1String("yyyy"), QLatin1String("yy"));
    QDate d = QDate::fromString(text, shortYear);
    if (!d.isValid())
        return std::nullopt;
    const int thisYear = QDate::currentDate().year();
    int year = (thisYear / 100) * 100 + d.year() % 100;
    if (year > thisYear + 50)
        year -= 100;
    else if (year <= thisYear - 50)
        year += 100;
    d = QDate(year, d.month(), d.day());
    if (!d.isValid())
        return std::nullopt;
    return d;
}

std::optional<QDate> DateEdit::date() const
{
    return parse(text());
}

void DateEdit::setDate(const QDate& date)
{
    setText(format(date));
}

bool DateEdit::hasValidText() const
{
    return text().isEmpty() || date().has_value();
}

void DateEdit::showCalendar()
{
    const auto current = date();
    const QDate shown = current ? *current : QDate::currentDate();
    m_calendar->setSelectedDate(shown);
    m_calendar->setCurrentPage(shown.year(), shown.month());
    m_popup->adjustSize();
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        if (at.y() + m_popup->height() > area.bottom())
            at.setY(mapToGlobal(QPoint(0, 0)).y() - m_popup->height());
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - m_popup->width())));
    }
    m_popup->move(at);
    m_popup->show();
    m_calendar->setFocus(Qt::PopupFocusReason);
}

void DateEdit::hideCalendar()
{
    m_popup->hide();
}

bool DateEdit::calendarVisible() const
{
    return m_popup->isVisible();
}

void DateEdit::chooseDay(const QDate& day)
{
    hideCalendar();
    setDate(day);
    emit textEdited(text());
    emit dateChosen(day);
    setFocus(Qt::PopupFocusReason);
}

void DateEdit::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier)) ||
        (event->key() == Qt::Key_F4 && !(event->modifiers() & ~Qt::KeypadModifier))) {
        showCalendar();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

bool DateEdit::checkOnLeave()
{
    if (m_checking)
        return true;
    const auto parsed = date();
    if (parsed) {
        m_calendar->setSelectedDate(*parsed);
        return true;
    }
    if (text().isEmpty())
        return true; // an empty field stands for no date
    m_checking = true;
    const Dialogs::Answer answer = Dialogs::instance().ask(
        window(), QStringLiteral("Fehler"),
        QStringLiteral("Ihre Eingabe entspricht nicht einem Datum. Soll die Eingabe gelöscht werden?\n"
                       "Bei \"Nein\" erhält das Feld wieder den Fokus bis ein korrektes Datum eingegeben wurde."),
        Dialogs::Icon::Question, Dialogs::Buttons::YesNo);
    m_checking = false;
    if (answer == Dialogs::Answer::Yes) {
        clear();
        emit textEdited(text());
        return true;
    }
    return false;
}

void DateEdit::takeFocusBack()
{
    // The focus is already on its way to another control. Take it back
    // without telling that control that it had it and lost it again, so
    // that its own leave checks do not run for a visit that never happened.
    setFocus(Qt::NoFocusReason);
    if (QApplication::focusWidget() == this) {
        QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(this, &in);
    }
    selectAll();
}

void DateEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Only a move to another control of the same window leaves the field:
    // not the calendar dropping down, a message box, another window
    // becoming active, or the window being hidden.
    switch (event->reason()) {
    case Qt::PopupFocusReason:
    case Qt::ActiveWindowFocusReason:
    case Qt::MenuBarFocusReason:
    case Qt::NoFocusReason:
        return;
    default:
        break;
    }
    if (!isVisible() || !window()->isVisible() || m_popup->isVisible())
        return;
    if (!checkOnLeave()) {
        takeFocusBack();
        if (event->reason() == Qt::MouseFocusReason)
            new PressEater(this);
    }
}

} // namespace velmora
