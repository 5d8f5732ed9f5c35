#pragma once

#include <QString>
#include <QWidget>

namespace velmora {

// The start-up window: a borderless panel in the middle of the screen that
// fades in and fades out again three seconds later, whatever the main window
// does, and then deletes itself. It never owns a dialog.
class SplashWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int DefaultHoldMs = 3000;

    explicit SplashWindow(QWidget* parent = nullptr);
    // Shows the window; it starts to fade out `holdMs` later.
    void start(int holdMs = DefaultHoldMs);

    // The second text line; shown at once, also while the program is busy
    // and no events are handled.
    void setMessage(const QString& text);
    QString message() const { return m_message; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_message;
};

} // namespace velmora
