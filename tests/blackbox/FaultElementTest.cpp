// The tuvalfault element in a small pipeline built like a deck's: a tap named after the
// deck, then the sink bin "tuvalfault ! fakesink" as TUVAL_AUDIO_SINK makes it.

#include "player/GraphFault.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <chrono>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Fixture for one tuvalfault element fed a 44.1 kHz stereo S16LE tone. Each test gets its own
// temporary folder holding the cue file the element reads and the log file it writes.
class FaultElement : public ::testing::Test {
protected:
    // Loading the plugin file registers tuvalfault once for the whole suite, so gst_parse can
    // resolve the name. If the load fails, the assertion ends setup before any test runs.
    static void SetUpTestSuite() {
        gst_init(nullptr, nullptr);
        GstPlugin* plugin = gst_plugin_load_file(FAULT_PLUGIN_FILE, nullptr);
        ASSERT_NE(plugin, nullptr);
        gst_object_unref(plugin);
    }

    // A fresh folder per test keeps earlier cues and log lines from leaking into later counts.
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // Going to NULL before the unref stops the streaming threads before the pipeline is freed.
    void TearDown() override {
        if (pipeline != nullptr) {
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
        }
    }

    // wave: "sine" or "silence".
    void build(const char* wave = "sine") {
        // The identity named Piste2Filter plays the deck's tap; LogsTheAudibleBuffersOfItsDeck
        // expects the logged deck number 2 to come from this name.
        const std::string source = std::string("audiotestsrc wave=") + wave +
                                   " ! audio/x-raw,format=S16LE,rate=44100,channels=2"
                                   " ! identity name=Piste2Filter";
        // The sink is made as a bin with ghost pads so it links as one element. fakesink sync=true
        // paces buffers in real time, so each sleep below covers a steady number of buffers.
        const std::string output =
            "tuvalfault cue=" + cueFile() + " log=" + logFile() + " ! fakesink sync=true";
        GError* error = nullptr;
        pipeline = gst_parse_launch(source.c_str(), &error);
        ASSERT_EQ(error, nullptr) << error->message;
        // TRUE asks gst_parse_bin_from_description to ghost the bin's unlinked pads.
        sink = gst_parse_bin_from_description(output.c_str(), TRUE, &error);
        ASSERT_EQ(error, nullptr) << error->message;
        gst_bin_add(GST_BIN(pipeline), sink);
        // gst_bin_get_by_name returns a new reference, which is dropped once the link is made.
        GstElement* tap = gst_bin_get_by_name(GST_BIN(pipeline), "Piste2Filter");
        ASSERT_TRUE(gst_element_link(tap, sink));
        gst_object_unref(tap);
    }

    std::string cueFile() const { return folder.filePath(QStringLiteral("cue")).toStdString(); }
    std::string logFile() const { return folder.filePath(QStringLiteral("log")).toStdString(); }

    // Every call rewrites the whole file with all cue lines so far, committed atomically. For
    // example, cue("stall 1") then cue("stall 2") leaves "stall 1\nstall 2\n".
    void cue(const std::string& line) {
        m_cue += line + "\n";
        QSaveFile out(QString::fromStdString(cueFile()));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(m_cue.c_str());
        ASSERT_TRUE(out.commit());
    }

    // Counts lines starting with kind as a prefix; it returns 0 while the log does not exist yet.
    int count(const char* kind) const {
        QFile log(QString::fromStdString(logFile()));
        if (!log.open(QIODevice::ReadOnly))
            return 0;
        int n = 0;
        for (const QByteArray& line : log.readAll().split('\n'))
            n += line.startsWith(kind) ? 1 : 0;
        return n;
    }
    // The log's lines of a kind, "fault <ms> 2 <n> stall" as "2 stall".
    std::vector<std::string> lines(const char* kind) const {
        QFile log(QString::fromStdString(logFile()));
        std::vector<std::string> out;
        if (!log.open(QIODevice::ReadOnly))
            return out;
        // Only lines of at least four words whose first word equals kind are kept.
        for (const QByteArray& line : log.readAll().split('\n')) {
            const QList<QByteArray> words = line.split(' ');
            if (words.size() >= 4 && words[0] == kind) {
                std::string text = words[2].toStdString();
                for (int i = 4; i < words.size(); ++i)
                    text += " " + words[i].toStdString();
                out.push_back(text);
            }
        }
        return out;
    }

    // Waits up to `within` for an error on the bus and returns null on timeout. The caller must
    // unref a returned message.
    GstMessage* error(std::chrono::milliseconds within) const {
        GstBus* bus = gst_element_get_bus(pipeline);
        GstMessage* message =
            gst_bus_timed_pop_filtered(bus, within.count() * GST_MSECOND, GST_MESSAGE_ERROR);
        gst_object_unref(bus);
        return message;
    }

    QTemporaryDir folder;
    GstElement* pipeline = nullptr;
    GstElement* sink = nullptr;

private:
    // Holds every cue line written so far, so each commit keeps the earlier ones.
    std::string m_cue;
};

TEST_F(FaultElement, LogsTheAudibleBuffersOfItsDeck) {
    build();
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    // At real-time pace, 500 ms of tone must yield at least ten audible-buffer lines.
    std::this_thread::sleep_for(500ms);
    const std::vector<std::string> heard = lines("heard");
    ASSERT_GE(heard.size(), 10u);
    EXPECT_EQ(heard.front().substr(0, 1), "2"); // the deck of the tap named Piste2Filter
}

TEST_F(FaultElement, SilenceIsNotLogged) {
    build("silence");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(count("heard"), 0);
}

TEST_F(FaultElement, StallHoldsTheStreamUntilGo) {
    build();
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    std::this_thread::sleep_for(200ms);
    cue("stall 1"); // another deck's: nothing happens
    cue("stall 2");
    std::this_thread::sleep_for(200ms);
    // The baseline is taken 200 ms after the cue, once the stall has had time to hold the stream.
    const int before = count("heard");
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(count("heard"), before);
    // Only deck 2's stall appears as a fault, so the cue for deck 1 was ignored.
    EXPECT_EQ(lines("fault"), std::vector<std::string>{"2 stall"});
    cue("go 2");
    std::this_thread::sleep_for(300ms);
    EXPECT_GT(count("heard"), before);
    EXPECT_EQ(count("resume"), 1);
}

TEST_F(FaultElement, StallGivesUpWhenTheGraphIsStopped) {
    build();
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    std::this_thread::sleep_for(200ms);
    cue("stall 0");
    std::this_thread::sleep_for(200ms);
    const auto started = std::chrono::steady_clock::now();
    // The change to NULL must complete quickly even while the stream is held.
    EXPECT_EQ(gst_element_set_state(pipeline, GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
}

TEST_F(FaultElement, FailIsAnOutputErrorOnce) {
    build();
    // Cued before PLAYING, so the first buffers already meet the fault.
    cue("fail 2");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstMessage* message = error(2000ms);
    ASSERT_NE(message, nullptr);
    GError* e = nullptr;
    gst_message_parse_error(message, &e, nullptr);
    EXPECT_EQ(e->domain, GST_RESOURCE_ERROR);
    EXPECT_EQ(e->code, GST_RESOURCE_ERROR_WRITE);
    // The error's source is placed relative to the sink bin, then classified from its domain, code
    // and origin.
    const player::TErrorOrigin origin = player::ErrorOriginOf(GST_MESSAGE_SRC(message), sink);
    EXPECT_EQ(player::ClassifyGraphError(e->domain, e->code, origin), player::TFaultKind::Output);
    g_clear_error(&e);
    gst_message_unref(message);

    // Taken once: a graph built again plays.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    // The same pipeline is set playing again, this time without the failure.
    ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    std::this_thread::sleep_for(300ms);
    EXPECT_GT(count("heard"), 0);
}

TEST_F(FaultElement, OutageRefusesEveryGraphUntilBack) {
    build();
    cue("outage 0");
    // While the outage holds, going to PAUSED fails and posts an OPEN_WRITE error from the sink's
    // side.
    EXPECT_EQ(gst_element_set_state(pipeline, GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
    GstMessage* message = error(1000ms);
    ASSERT_NE(message, nullptr);
    GError* e = nullptr;
    gst_message_parse_error(message, &e, nullptr);
    EXPECT_EQ(e->code, GST_RESOURCE_ERROR_OPEN_WRITE);
    EXPECT_EQ(player::ErrorOriginOf(GST_MESSAGE_SRC(message), sink), player::TErrorOrigin::Output);
    g_clear_error(&e);
    gst_message_unref(message);
    gst_element_set_state(pipeline, GST_STATE_NULL);

    cue("back 0");
    // After "back 0", the same pipeline plays and is heard again.
    ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    std::this_thread::sleep_for(300ms);
    EXPECT_GT(count("heard"), 0);
}

TEST_F(FaultElement, OutageStopsAStreamThatPlays) {
    build();
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    std::this_thread::sleep_for(200ms);
    // The outage arrives mid-stream and must still surface as an output-side error within two
    // seconds.
    cue("outage 2");
    GstMessage* message = error(2000ms);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(player::ErrorOriginOf(GST_MESSAGE_SRC(message), sink), player::TErrorOrigin::Output);
    gst_message_unref(message);
}

} // namespace
