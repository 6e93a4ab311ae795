#pragma once

#include <QMainWindow>

namespace host {

// The single main window; its content is set by the application library.
class MainAppWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainAppWindow(QWidget *parent = nullptr);
};

} // namespace host
