#include "ConverterApplication/interface/BrowserWindow.h"

#include "ConverterApplication/clips/LumoLibrary.h"
#include "ConverterApplication/sources/MXFSource.h"
#include "Platform/AppKit/ArrayControllerTableModel.h"

#include <QHeaderView>
#include <QSplitter>
#include <QTableView>

BrowserWindow::BrowserWindow()
{
    setObjectName("browser");
    setTitle("Vorn Skiffa");
    resize(1024, 640);

    auto* const split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName("split");
    auto* const list = new QTableView(split);
    list->setObjectName("sources");
    list->verticalHeader()->hide();
    list->horizontalHeader()->setStretchLastSection(true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* const clips = new QWidget(split);
    clips->setObjectName("clips");
    split->addWidget(list);
    split->addWidget(clips);
    split->setStretchFactor(1, 3);
    setCentralWidget(split);

    model_ = std::make_unique<AppKit::ArrayControllerTableModel>(
        sources_, std::vector<AppKit::TableColumn>{AppKit::tableColumn<std::shared_ptr<MXFSource>>(
                      sources_, "displayName", "Sources",
                      [](std::shared_ptr<MXFSource> const& source) { return source ? source->displayName() : ""; })});
    model_->attach(list);
    reloadSources();
}

BrowserWindow::~BrowserWindow() = default;

void BrowserWindow::reloadSources()
{
    sources_.setContent(LumoLibrary::sharedLibrary().sources());
}
