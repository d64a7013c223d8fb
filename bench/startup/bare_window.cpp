// The baseline of the start-up benchmark: a bare Qt Widgets window that says
// when it first painted, like the client's root page does.
#include <QApplication>
#include <QMainWindow>
#include <QWidget>

#include <cstdio>

namespace {

class Page final : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        if (_painted)
            return;
        _painted = true;
        std::puts("first frame of the root page");
        std::fflush(stdout);
    }

private:
    bool _painted = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1280, 720);
    window.setCentralWidget(new Page);
    window.show();
    return app.exec();
}
