// The clips area's slider: its notifications around a drag, offscreen.
#include "ConverterApplication/interface/clipsview/LumoSlider.h"
#include "Foundation/NotificationCenter.h"
#include "Platform/AppKit/tests/QtTestSupport.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(LumoSlider, PostsBeginAndEndAroundEachDrag)
{
    Foundation::NotificationCenter center;
    QWidget window;
    window.resize(300, 60);
    auto* const slider = new LumoSlider(Qt::Horizontal, &window, &center);
    slider->setGeometry(10, 10, 280, 30);
    auto* const other = new QPushButton("other", &window);
    other->setGeometry(10, 40, 80, 20);
    std::vector<std::string> heard;
    auto const observation = center.addObserver("", slider, [&](Foundation::Notification const& n) {
        heard.push_back(n.name);
    });
    window.show();
    ASSERT_TRUE(runEventsUntil([&] { return slider->isVisible(); }));

    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(20, 15));
    EXPECT_TRUE(slider->isTracking());
    QTest::mouseMove(slider, QPoint(150, 15));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(150, 15));
    EXPECT_EQ(heard, (std::vector<std::string>{"LumoSliderDidBeginTracking", "LumoSliderDidEndTracking"}));

    // Tracking that ends without a release ends once.
    heard.clear();
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(40, 15));
    slider->hide();
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(40, 15));
    EXPECT_EQ(heard, (std::vector<std::string>{"LumoSliderDidBeginTracking", "LumoSliderDidEndTracking"}));
    EXPECT_FALSE(slider->isTracking());
}
