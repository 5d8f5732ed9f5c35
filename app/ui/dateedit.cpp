/*
 * Implements a line edit for dates in which the text itself is the value: date(), timeOfDay() and
 * hasValidText() parse it afresh on each call, so there is no stored date to keep in step. Text
 * gets in by typing, from a stored number or from the pop-up calendar. Key presses pass through
 * overtype() before the normal line edit handling. When the focus leaves for another control,
 * focusOutEvent() runs checkOnLeave(), which may ask the user and decides whether the focus has to
 * come back.
 */
#include "ui/dateedit.h"

#include "data/values.h"
#include "ui/dialogs.h"
#include "ui/focusback.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

// The format with single letters for day and month, so that "1.2.2024"
// reads as well as "01.02.2024".
QString relaxed(QString format)
{
    // A format "dd.MM.yyyy" becomes "d.M.yyyy"; the single letters still accept two digits.
    format.replace(QLatin1String("dd"), QLatin1String("d"));
    format.replace(QLatin1String("MM"), QLatin1String("M"));
    return format;
}

// The small triangle of a drop-down button.
QIcon dropIcon(const QColor& color)
{
    QPixmap pixmap(12, 12);
    // A new pixmap has undefined contents, so it is cleared before the triangle is drawn.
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

    // As a child of the field the frame is deleted with it, while Qt::Popup makes it a window of
    // its own that is not clipped to the field.
    m_popup = new QFrame(this, Qt::Popup);
    m_popup->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(m_popup);
    layout->setContentsMargins(1, 1, 1, 1);
    m_calendar = new QCalendarWidget(m_popup);
    m_calendar->setGridVisible(false);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    layout->addWidget(m_calendar);
    // clicked covers the mouse, activated adds the Enter key; both end in chooseDay().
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
    // The exact format goes first, then the one without leading zeros. Both need the year as the
    // format writes it, so a short year falls through to the code below.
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
    // Puts the two digits into the current century, then shifts by a century if needed. With 2025
    // as this year, "75" stays 2075, while "76" gives 2076, which is more than fifty years ahead,
    // and becomes 1976. In 2060, "05" gives 2005 and becomes 2105.
    int year = (thisYear / 100) * 100 + d.year() % 100;
    if (year > thisYear + 50)
        year -= 100;
    else if (year <= thisYear - 50)
        year += 100;
    // The day was checked against the year fromString() assumed, so the date is built and checked
    // again with the final year.
    d = QDate(year, d.month(), d.day());
    if (!d.isValid())
        return std::nullopt;
    return d;
}

std::optional<DateEdit::Moment> DateEdit::parseMoment(const QString& input)
{
    const QString text = input.trimmed();
    if (const auto d = parse(text))
        return Moment{*d, std::nullopt};
    // The whole text was no date, so it is split at the first blank: "10.01.2024 14:30" gives the
    // date "10.01.2024" and the time "14:30". If the rest is no time, the whole input is refused,
    // date included.
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return std::nullopt;
    const auto d = parse(text.left(blank));
    if (!d)
        return std::nullopt;
    const QString timeText = text.mid(blank + 1).trimmed();
    for (const QString& format : {QStringLiteral("H:mm:ss"), QStringLiteral("H:mm")}) {
        const QTime t = QTime::fromString(timeText, format);
        if (t.isValid())
            return Moment{*d, t};
    }
    return std::nullopt;
}

std::optional<DateEdit::Moment> DateEdit::moment() const
{
    // Without times shown, a date followed by a time does not count as a date at all.
    if (m_timeShown)
        return parseMoment(text());
    if (const auto d = parse(text()))
        return Moment{*d, std::nullopt};
    return std::nullopt;
}

std::optional<QDate> DateEdit::date() const
{
    const auto m = moment();
    return m ? std::optional<QDate>(m->date) : std::nullopt;
}

std::optional<QTime> DateEdit::timeOfDay() const
{
    const auto m = moment();
    return m ? m->time : std::nullopt;
}

QString DateEdit::storedText(const QVariant& value) const
{
    if (!value.isValid() || value.isNull())
        return {};
    const double v = value.toDouble();
    QString text = format(oledate::toDate(v));
    // The time is written with seconds, a form parseMoment() reads back.
    if (m_timeShown && oledate::hasTime(v))
        text += QLatin1Char(' ') + oledate::toTime(v).toString(QStringLiteral("HH:mm:ss"));
    return text;
}

void DateEdit::setStoredValue(const QVariant& value)
{
    setText(storedText(value));
}

void DateEdit::setDate(const QDate& date)
{
    setText(format(date));
}

bool DateEdit::hasValidText() const
{
    // Blanks alone are not empty text and parse to no date, so they count as invalid.
    return text().isEmpty() || date().has_value();
}

void DateEdit::showCalendar()
{
    const auto current = date();
    const QDate shown = current ? *current : QDate::currentDate();
    m_calendar->setSelectedDate(shown);
    m_calendar->setCurrentPage(shown.year(), shown.month());
    // The size has to be settled before the position, which is worked out from the pop-up's height
    // and width.
    m_popup->adjustSize();
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // With too little room below the field, the calendar opens above it.
        if (at.y() + m_popup->height() > area.bottom())
            at.setY(mapToGlobal(QPoint(0, 0)).y() - m_popup->height());
        // Keeps the pop-up within the screen's width: with an area from 0 to 1919 and a pop-up 300
        // wide, x = 1800 becomes 1619. The inner max() keeps the upper bound from falling below
        // the lower one on a narrow screen, which std::clamp does not allow.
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
    // A time of day typed with the date stays; the day is replaced.
    const auto time = timeOfDay();
    // Overwrites the whole text, which is why the time was read before. It is appended again
    // below, without seconds when they are zero: "9:05:00" comes back as "09:05".
    setDate(day);
    if (time)
        setText(text() + QLatin1Char(' ') +
                time->toString(time->second() ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm")));
    // setText() does not emit textEdited, so it is emitted by hand once the text is complete;
    // listeners then see the choice as an edit by the user.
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
    // Shortcuts with Ctrl or Alt go straight to the line edit. overtype() stands last because it
    // changes the field when it succeeds.
    if (!(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) && !isReadOnly() && overtype(event->text())) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

bool DateEdit::fullLayout() const
{
    // Digits where the format has a letter, its separators elsewhere; the
    // date itself may be invalid while it is being typed over.
    const QString t = text();
    auto fits = [&t](const QString& format) {
        if (t.size() != format.size())
            return false;
        // A letter in the format demands a digit and anything else must match exactly, so
        // "99.99.2024" fits "dd.MM.yyyy" but "1.2.2024" is too short.
        for (qsizetype i = 0; i < t.size(); ++i) {
            if (format.at(i).isLetter() ? !t.at(i).isDigit() : t.at(i) != format.at(i))
                return false;
        }
        return true;
    };
    const QString format = shortDateFormat();
    return fits(format) ||
           (m_timeShown && (fits(format + QStringLiteral(" HH:mm:ss")) || fits(format + QStringLiteral(" HH:mm"))));
}

bool DateEdit::overtype(const QString& typed)
{
    // Keys without a printable character, such as arrows and Backspace, are left to the line edit,
    // as is typing over a selection or at the end of the text.
    if (typed.size() != 1 || !typed.at(0).isPrint() || hasSelectedText() || cursorPosition() >= text().size() ||
        !fullLayout())
        return false;
    const QChar c = typed.at(0);
    const QString t = text();
    int at = cursorPosition();
    if (!c.isDigit()) {
        if (t.at(at) != c)
            return false;
        setCursorPosition(at + 1); // steps over the separator in its place
        return true;
    }
    // A digit typed in front of a separator lands behind it: in "10.01.2024" with the caret at 2,
    // typing 3 skips the dot and gives "10.31.2024".
    while (at < t.size() && !t.at(at).isDigit())
        ++at;
    if (at >= t.size())
        return false;
    // Selecting the one character makes insert() replace it, so the length stays the same and the
    // next key finds the full layout again.
    setSelection(at, 1);
    insert(typed);
    return true;
}

void DateEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // Remembers for the press that follows that this click brought the focus.
    m_selectOnPress = event->reason() == Qt::MouseFocusReason;
}

void DateEdit::mousePressEvent(QMouseEvent* event)
{
    // The base class places the caret and drops the selection, so selectAll() has to come after
    // it.
    QLineEdit::mousePressEvent(event);
    if (m_selectOnPress && event->button() == Qt::LeftButton)
        selectAll();
    // Cleared on each press, so the next click places the caret as usual.
    m_selectOnPress = false;
}

bool DateEdit::checkOnLeave()
{
    // The question runs its own event loop, in which focus changes can lead back here; the inner
    // call returns without asking a second time.
    if (m_checking)
        return true;
    const auto parsed = date();
    if (parsed) {
        // Keeps the calendar's selected day in step with the typed date.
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
        // clear() does not emit textEdited either, so listeners are told by hand.
        clear();
        emit textEdited(text());
        return true;
    }
    return false;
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
    // Read before checkOnLeave(), which may clear the text. A field that was empty beforehand lets
    // the focus go even with m_keepsFocusWhenCleared set.
    const bool hadText = !text().isEmpty();
    if (!checkOnLeave() || (m_keepsFocusWhenCleared && hadText && text().isEmpty())) {
        takeFocusBack(this, *event);
        selectAll();
    }
}

} // namespace velmora
