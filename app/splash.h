#pragma once

#include <QWidget>

namespace velmora {

// The start-up window: a borderless panel in the middle of the screen that
// fades in and fades out again three seconds later, whatever the main window does.
class SplashWindow : public QWidget {
    Q_OBJECT
public:
    explicit SplashWindow(QWidget* parent = nullptr);
    void start();

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace velmora
