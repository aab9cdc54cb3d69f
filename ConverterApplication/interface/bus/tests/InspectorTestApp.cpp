// A small window program on the program's bus services, for the Inspector's
// and SkiffaProcess's tests: a "browser" window titled "Vorn Skiffa" with a
// table "sources" of two rows, a button that raises an alert, a label the
// alert's answer goes to, and a File menu (Quit, tag 1, Ctrl+Q; a disabled
// item, tag 2; Count, tag 3). -nowindow shows no window; -fail writes to its
// standard error and ends with status 3 at once; -texts shows a window
// "texts" of texts that fit their widgets and texts that do not.
#include "ConverterApplication/interface/bus/SkiffaBus.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char** argv)
{
    bool window = true;
    bool texts = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-texts") == 0)
            texts = true;
        if (std::strcmp(argv[i], "-fail") == 0) {
            std::fprintf(stderr, "InspectorTestApp: failing on purpose\n");
            return 3;
        }
        if (std::strcmp(argv[i], "-nowindow") == 0)
            window = false;
    }
    QApplication application(argc, argv);

    QMainWindow browser;
    browser.setObjectName("browser");
    browser.setWindowTitle("Vorn Skiffa");
    auto* split = new QSplitter(&browser);
    split->setObjectName("split");
    auto* sources = new QTableView(split);
    sources->setObjectName("sources");
    auto* model = new QStandardItemModel(0, 2, sources);
    model->appendRow({new QStandardItem("Disc A"), new QStandardItem("3 clips")});
    model->appendRow({new QStandardItem("Card B"), new QStandardItem("1 clip")});
    sources->setModel(model);
    sources->setSelectionBehavior(QAbstractItemView::SelectRows);
    auto* clips = new QWidget(split);
    clips->setObjectName("clips");
    auto* layout = new QVBoxLayout(clips);
    auto* ask = new QPushButton("Ask", clips);
    ask->setObjectName("ask");
    auto* answer = new QLabel("none", clips);
    answer->setObjectName("answer");
    layout->addWidget(ask);
    layout->addWidget(answer);
    browser.setCentralWidget(split);
    // The alert opens after the click's handler returns, as an action's
    // would from the event loop.
    QObject::connect(ask, &QPushButton::clicked, [&] {
        QTimer::singleShot(0, [&] {
            QMessageBox box(QMessageBox::Warning, "Delete", "Delete the clip <b>A</b>?",
                            QMessageBox::NoButton, &browser);
            box.setTextFormat(Qt::PlainText);
            box.setInformativeText("It cannot be undone.");
            QPushButton* remove = box.addButton("Delete", QMessageBox::DestructiveRole);
            QPushButton* cancel = box.addButton("Cancel", QMessageBox::RejectRole);
            box.setDefaultButton(cancel);
            box.exec();
            answer->setText(box.clickedButton() == remove ? "Delete" : "Cancel");
        });
    });

    int counted = 0;
    QMenu* file = browser.menuBar()->addMenu("&File");
    QAction* count = file->addAction("Count");
    count->setProperty("tag", 3);
    QObject::connect(count, &QAction::triggered, [&] { answer->setText(QString::number(++counted)); });
    QAction* never = file->addAction("Never");
    never->setProperty("tag", 2);
    file->addSeparator();
    QAction* quit = file->addAction("&Quit");
    quit->setProperty("tag", 1);
    quit->setShortcut(QKeySequence("Ctrl+Q"));
    QObject::connect(quit, &QAction::triggered, &application, &QApplication::quit);
    // Validation as a menu opens: "Never" is never enabled.
    QObject::connect(file, &QMenu::aboutToShow, [never] { never->setEnabled(false); });

    SkiffaBus::Callbacks callbacks;
    callbacks.reopen = [&] {
        std::printf("reopen\n");
        std::fflush(stdout);
    };
    callbacks.openFiles = [&](std::vector<std::string> const& paths) {
        for (std::string const& path : paths)
            std::printf("open %s\n", path.c_str());
        std::fflush(stdout);
    };
    callbacks.terminate = [&] { application.quit(); };
    SkiffaBus::Services services(callbacks);
    if (window)
        browser.show();

    // Each widget named for whether its text fits: "fits..." or "cut...".
    std::unique_ptr<QWidget> const shownTexts(texts ? new QWidget : nullptr);
    if (texts) {
        QWidget& textsWindow = *shownTexts;
        textsWindow.setObjectName("texts");
        textsWindow.setWindowTitle("Texts");
        textsWindow.resize(600, 400);
        auto const place = [&](QWidget* widget, char const* name, int y, int width) {
            widget->setObjectName(name);
            widget->setGeometry(10, y, width, 30);
        };
        place(new QLabel("Cache Folder:", &textsWindow), "fitsLabel", 10, 300);
        place(new QLabel("Cache Folder:", &textsWindow), "cutLabel", 40, 30);
        auto* wrapped = new QLabel("A long explanation that wraps over several lines of its label", &textsWindow);
        wrapped->setWordWrap(true);
        place(wrapped, "cutWrapped", 70, 80);
        place(new QPushButton("Clear Cache", &textsWindow), "fitsButton", 100, 200);
        place(new QPushButton("Clear Cache", &textsWindow), "cutButton", 130, 30);
        QString const path = "/home/someone/.local/share/Vorn Skiffa/Proxies";
        auto* whole = new QLineEdit(path, &textsWindow);
        place(whole, "fitsPath", 160, 500);
        auto* tipped = new QLineEdit(path, &textsWindow);
        tipped->setToolTip(path);
        place(tipped, "fitsPathWithItsToolTip", 190, 60);
        place(new QLineEdit(path, &textsWindow), "cutPath", 220, 60);
        auto* search = new QLineEdit(&textsWindow);
        search->setPlaceholderText("Search clips by title, creator or comment");
        place(search, "cutPlaceholder", 250, 60);
        auto* tabs = new QTabWidget(&textsWindow);
        for (char const* title : {"General", "Cache", "Import", "Export"})
            tabs->addTab(new QWidget(tabs), title);
        place(tabs, "cutTabs", 280, 120);
        tabs->setFixedHeight(100);
        textsWindow.show();
    }
    return application.exec();
}
