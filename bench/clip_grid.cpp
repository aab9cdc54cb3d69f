// The thumbnail grid scrolled top to bottom: 1,000 clips with 16:9
// thumbnails and their badges in a 1,200 x 800 view, rendered frame by frame
// in 30-point steps, cold (every cell rendered on first sight) and warm
// (every cell's renderings cached); beside it the same visible cells'
// cached images drawn with bare drawImage at the same places.
//
//   clip_grid [CLIPS]
#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/media/clips/LumoOmbraClipMedia.h"
#include "ConverterApplication/interface/grid/LumoImageView.h"
#include "ConverterApplication/interface/grid/LumoImageViewCell.h"

#include <QImageReader>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using Foundation::Dictionary;
using Foundation::Value;

namespace {

// Takes the values by copy, so sorting leaves the caller's list in frame order. The rank is p
// times the count, cut to a whole number: of 200 values, p 0.5 picks index 100 and p 0.99 index
// 198, the second largest. The min keeps p = 1 on the last value.
double percentile(std::vector<double> values, double p)
{
    // Without this an empty list would make size() - 1 wrap round to a huge index.
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

// Gives one time in milliseconds per scroll step. The draw callable gets the offset and does all
// the painting itself, so the same walk serves the grid and the bare baseline.
template <class Draw>
std::vector<double> scrollThrough(QScrollArea& area, QImage& frame, Draw draw)
{
    std::vector<double> times;
    QScrollBar* const bar = area.verticalScrollBar();
    // The walk starts at 0 and stops at the last multiple of 30 within the range: a maximum of 100
    // gives offsets 0, 30, 60 and 90. A maximum of 0 still gives one frame.
    for (int at = 0; at <= bar->maximum(); at += 30) {
        // The bar moves before the clock starts, so what the scroll area does in answer is not
        // part of the frame's time.
        bar->setValue(at);
        auto const start = std::chrono::steady_clock::now();
        draw(at);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    (void)frame;
    return times;
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this has to be set first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    int const count = argc > 1 ? std::atoi(argv[1]) : 1000;
    std::string const home = std::filesystem::temp_directory_path() / "skiffa-clip-grid-bench";
    std::filesystem::create_directories(home);
    LumoDatabase::setDatabaseLocation(home + "/Database.sqlite3");

    LumoImageView::Controller controller;
    LumoImageView::Controller::Objects clips;
    QImage thumbnail(320, 180, QImage::Format_ARGB32_Premultiplied);
    // A new QImage of a given size holds uninitialised pixels, so it is filled before any clip
    // receives it.
    thumbnail.fill(QColor(40, 90, 160));
    for (int i = 0; i < count; ++i) {
        auto clip = std::make_shared<LumoOmbraClipMedia>("/media/C" + std::to_string(1000 + i) + ".MXF");
        clip->setDisplayPropertiesFromDictionary(
            Dictionary{{"MXFClipDisplayTitle", Value("Clip " + std::to_string(i))},
                       {"MXFClipDisplayFormat", Value("HD422")},
                       {"MXFClipChannelCount", Value(4)},
                       {"MXFClipQuantizationBits", Value(24)},
                       {"MXFClipDisplayDuration", Value("00:00:10:00")}},
            std::nullopt, false);
        clip->setProxyThumbnail(thumbnail);
        clip->setProxyConversionStatus(2);
        clip->loadFromPersistentStoreAsync();
        clips.push_back(clip);
    }
    controller.setContent(clips);

    QScrollArea area;
    area.resize(1200, 800);
    LumoImageView* const grid = LumoImageView::createImageViewInView(area, &controller, nullptr);
    area.show();
    grid->calculateLayout(true);
    // The frame takes the viewport's size, which can be smaller than the area's 1,200 x 800 once
    // borders and scroll bars are taken off. The printed view size comes from here.
    QImage frame(area.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    // The source region starts at the scroll offset in the grid's own coordinates, and the empty
    // QPoint puts its top left at the frame's corner. The white fill is inside the timed span, as
    // it is in the baseline, so the two stay comparable.
    auto const renderGrid = [&](int at) {
        frame.fill(Qt::white);
        grid->render(&frame, QPoint(), QRegion(0, at, frame.width(), frame.height()));
    };
    // The order of the passes matters: this one meets cells that have not been drawn through
    // render yet, the next repeats the same offsets over what this one left cached, and the
    // baseline then takes its images from the clips' display caches.
    std::vector<double> const cold = scrollThrough(area, frame, renderGrid);
    std::vector<double> const warm = scrollThrough(area, frame, renderGrid);
    // The baseline: the visible cells' cached full renderings, drawn bare.
    LumoGridLayout const layout = grid->selectionSync().layout();
    // The painter is made and ended within each call, so its set-up counts in the frame's time.
    std::vector<double> const bare = scrollThrough(area, frame, [&](int at) {
        frame.fill(Qt::white);
        QPainter painter(&frame);
        for (std::size_t i = 0; i < clips.size(); ++i) {
            // Cell frames are in grid coordinates, and taking off the offset gives frame
            // coordinates: at offset 300 a cell whose top is 310 is drawn at 10, and one whose
            // bottom is 290 ends at -10 and is skipped.
            QRectF const cell = layout.cellFrame(i).translated(0, -at);
            if (cell.bottom() < 0 || cell.top() > frame.height())
                continue;
            painter.drawImage(cell, clips[i]->displayCache().fullThumbnail().full);
        }
    });
    std::printf("clip_grid: %d clips, %d x %d view, %zu frames of 30 points\n", count, frame.width(), frame.height(),
                warm.size());
    std::printf("  cold: median %.2f ms, p99 %.2f ms per frame\n", percentile(cold, 0.5), percentile(cold, 0.99));
    std::printf("  warm: median %.2f ms, p99 %.2f ms per frame (goal: at most 8 ms)\n", percentile(warm, 0.5),
                percentile(warm, 0.99));
    // The floor of 1e-9 keeps the division defined should the bare median be 0.
    std::printf("  bare drawImage of the same cells: median %.2f ms; warm / bare %.2f\n", percentile(bare, 0.5),
                percentile(warm, 0.5) / std::max(1e-9, percentile(bare, 0.5)));

    // Thumbnails: 200 JPEGs as the persistent cache keeps them (512 wide,
    // quality about 50), each read and rendered at both sizes, beside
    // reading the same files alone.
    std::string const folder = home + "/thumbnails";
    std::filesystem::create_directories(folder);
    std::vector<std::string> files;
    for (int i = 0; i < 200; ++i) {
        QImage picture(512, 288, QImage::Format_RGB32);
        // Red runs from 20 to 219, within the 255 limit, so the 200 pictures differ in colour as
        // well as in the number drawn on them.
        picture.fill(QColor(20 + i % 200, 80, 140));
        QPainter painter(&picture);
        painter.drawText(QRect(0, 0, 512, 288), Qt::AlignCenter, QString::number(i));
        // The painter must let go of the picture before it is saved.
        painter.end();
        files.push_back(folder + "/" + std::to_string(i) + ".jpg");
        picture.save(QString::fromStdString(files.back()), "JPG", 50);
    }
    auto const readAll = [&] {
        std::vector<double> times;
        for (std::string const& file : files) {
            auto const start = std::chrono::steady_clock::now();
            QImageReader reader(QString::fromStdString(file));
            QImage const image = reader.read();
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            // Checked after the clock has stopped. A file that fails is reported, but its time
            // stays in the list.
            if (image.isNull())
                std::fprintf(stderr, "clip_grid: %s does not read\n", file.c_str());
        }
        return times;
    };
    std::vector<double> const reads = readAll();
    std::vector<double> rendered;
    LumoImageViewCell cell(*grid);
    for (std::size_t i = 0; i < files.size(); ++i) {
        // The span covers decoding the file, handing the picture to the clip and making both
        // renderings, 180 and 100 points square. One cell is reused for all files and pointed at
        // another clip each turn.
        auto const start = std::chrono::steady_clock::now();
        QImageReader reader(QString::fromStdString(files[i]));
        clips[i]->setProxyThumbnail(reader.read());
        cell.setRepresentedObject(clips[i]);
        QImage const full = cell.makeCellViewBitmapRepresentation(QSizeF(180, 180), true, false, true);
        QImage const compact = cell.makeCellViewBitmapRepresentation(QSizeF(100, 100), false, false, true);
        rendered.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    // The loop leaves the cell pointing at the last clip, and this clears it while both still
    // exist.
    cell.setRepresentedObject(nullptr);
    std::printf("  thumbnails: file to both renderings median %.2f ms, p99 %.2f ms (goal: at most 10 ms); "
                "reading alone median %.2f ms\n",
                percentile(rendered, 0.5), percentile(rendered, 0.99), percentile(reads, 0.5));
    std::filesystem::remove_all(home);
    return 0;
}
