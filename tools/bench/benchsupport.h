#pragma once

// What every benchmark here needs: wall-clock timing, medians, and a dialog
// seam that answers every question with Yes.

#include "ui/dialogs.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <vector>

namespace velmora::bench {

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

inline double timeMs(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// The median of `rounds` runs.
inline double repeatMs(int rounds, const std::function<void()>& f)
{
    std::vector<double> v;
    v.reserve(static_cast<size_t>(std::max(rounds, 0)));
    for (int i = 0; i < rounds; ++i)
        v.push_back(timeMs(f));
    return median(v);
}

// Answers every question with Yes, so a command runs through as confirmed.
class YesDialogs : public Dialogs {
public:
    Answer ask(QWidget*, const QString&, const QString&, Icon, Buttons buttons) override
    {
        return buttons == Buttons::Ok ? Answer::Ok : Answer::Yes;
    }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QStringList openFileNames(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
};

// A widget or action of the main window by its object name; the editors
// are windows of their own.
template <typename T> T* part(const QWidget& window, const QString& name)
{
    if (T* found = window.findChild<T*>(name))
        return found;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<T*>(top); found && top->objectName() == name)
            return found;
    }
    // A window the main window makes on first use is made now, as a command would.
    QObject* made = nullptr;
    QMetaObject::invokeMethod(const_cast<QWidget*>(&window), "madeOnFirstUse", Qt::DirectConnection,
                              Q_RETURN_ARG(QObject*, made), Q_ARG(QString, name));
    return qobject_cast<T*>(made);
}

// Runs a command of the main window as a click on it does.
inline void runCommand(const QWidget& window, const QString& name)
{
    if (QAction* action = part<QAction>(window, name))
        action->trigger();
}

} // namespace velmora::bench
