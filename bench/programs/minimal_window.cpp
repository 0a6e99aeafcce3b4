// The baseline of bench_first_frame: the least a Qt Widgets program does to show a window of the
// app's size and colour.
#include <QApplication>
#include <QPalette>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor("#e30a0a"));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.resize(390, 844);
    window.show();
    return app.exec();
}
