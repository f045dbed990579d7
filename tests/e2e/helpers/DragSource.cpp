// A window that starts a drag of the files named on its command line when the mouse is
// pressed on it, as a file manager does. The end-to-end tests press on it with xdotool and
// release over the program's window.
//
// It reports on stdout what a test needs to drive the drag at the pace XDND allows:
// - "drag started" once the drag runs;
// - "action: copy" / "action: ignore" each time the target's answer to a position changes;
// - "drag ended: dropped" / "drag ended: ignored" when the button is released;
// - "drop finished" once the platform lets the drag go: the target has said it is done with the
//   drop (XdndFinished), or the drag was cancelled. Until then the source must stay: the target
//   reads the files' names from it only after the release.
#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

class DragSource : public QWidget
{
public:
    explicit DragSource(QList<QUrl> urls) : urls_(std::move(urls))
    {
        setWindowTitle(QStringLiteral("drag-source"));
        setFixedSize(120, 120);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setUrls(urls_);
        drag->setMimeData(data);
        QObject::connect(drag, &QDrag::actionChanged, [](Qt::DropAction action) {
            say(action == Qt::IgnoreAction ? "action: ignore" : "action: copy");
        });
        // The platform keeps the drag, and with it the data, until the target has finished.
        QObject::connect(drag, &QObject::destroyed, [] { say("drop finished"); });
        say("drag started");
        const Qt::DropAction action = drag->exec(Qt::CopyAction);
        say(action == Qt::IgnoreAction ? "drag ended: ignored" : "drag ended: dropped");
    }

private:
    QList<QUrl> urls_;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QList<QUrl> urls;
    for (int i = 1; i < argc; ++i)
        urls.push_back(
            QUrl::fromLocalFile(QFileInfo(QString::fromLocal8Bit(argv[i])).absoluteFilePath()));
    DragSource source(urls);
    source.move(20, 400);
    source.show();
    return app.exec();
}
