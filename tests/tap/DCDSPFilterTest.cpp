// The tap component and its element in a running pipeline: a graph given up without being
// stopped keeps its element, cut from the component, and the component goes on with a fresh
// one.

#include "tap/DCDSPFilter.h"

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "test_dcdsp_filter";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// A tone through the component's element into a synchronised fake sink.
GstElement* playThrough(tap::TDCDSPFilter& tap) {
    GstElement* pipeline = gst_parse_launch(
        "audiotestsrc name=tone ! audio/x-raw,format=S16LE,rate=44100,channels=2 ! "
        "capsfilter name=last ! fakesink sync=true name=out",
        nullptr);
    GstElement* element = tap.PlatformFilter();
    GstElement* last = gst_bin_get_by_name(GST_BIN(pipeline), "last");
    GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    tap.FilterListNotify(tap::kBeforeAdd);
    gst_bin_add(GST_BIN(pipeline), element);
    gst_element_unlink(last, out);
    gst_element_link_many(last, element, out, nullptr);
    tap.FilterListNotify(tap::kAfterAdd);
    gst_object_unref(last);
    gst_object_unref(out);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    return pipeline;
}

bool waitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 300 && !done(); ++i)
        std::this_thread::sleep_for(10ms);
    return done();
}

TEST(DCDSPFilter, ALeftElementNoLongerReachesTheComponent) {
    application();
    tap::TDCDSPFilter tap;
    std::atomic<int> blocks{0};
    tap.SetDSPEnabled(true);
    tap.SetDelayEnabled(true);
    tap.SetDelay(120);
    tap.SetOnPCMData(
        [&](QObject*, void*, std::uint32_t size, std::uint32_t& newSize, dsp::PDSStream) {
            newSize = size;
            ++blocks;
        });
    GstElement* first = tap.PlatformFilter();
    GstElement* old = playThrough(tap);
    ASSERT_TRUE(waitFor([&] { return blocks > 5; }));

    std::unique_ptr<tap::ILeftFilter> left = tap.LeaveFilter();
    const int atLeave = blocks;
    std::this_thread::sleep_for(200ms); // the old graph streams on
    EXPECT_EQ(blocks, atLeave);
    EXPECT_NE(tap.PlatformFilter(), first);
    EXPECT_TRUE(tap.DelayEnabled());
    EXPECT_EQ(tap.Delay(), 120);

    GstElement* fresh = playThrough(tap);
    EXPECT_TRUE(waitFor([&] { return blocks > atLeave + 5; }));

    // The old graph stops elsewhere and only then lets its element go.
    std::thread([old, left = std::move(left)]() mutable {
        gst_element_set_state(old, GST_STATE_NULL);
        gst_object_unref(old);
        left.reset();
    }).join();
    gst_element_set_state(fresh, GST_STATE_NULL);
    tap.FilterListNotify(tap::kBeforeRemove);
    gst_bin_remove(GST_BIN(fresh), tap.PlatformFilter());
    tap.FilterListNotify(tap::kAfterRemove);
    gst_object_unref(fresh);
}

} // namespace
