/*
 * Tests how GStreamer errors are split between failures of the audio output and failures of the
 * title being played. The outcome depends on the error's domain and code and on where in the graph
 * it was posted. The first test runs a table through ClassifyGraphError: the same resource codes
 * count as Output at the sink and as Title at the file source, while format and negotiation errors
 * at the sink blame the title. The second test places loose elements and bins around a sink bin
 * and checks ErrorOriginOf without running anything. The third prerolls real playbin graphs with
 * broken devices or files and classifies the first error each one posts.
 */
#include "player/GraphFault.h"

#include "support/MediaFixtures.h"

#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <string>

namespace {

using player::ClassifyGraphError;
using player::TErrorOrigin;
using player::TFaultKind;

// One row of the classification table. `what` only labels a failing row in the test output.
struct ErrorCase {
    const char* what;
    GQuark domain;
    int code;
    TErrorOrigin origin;
    TFaultKind kind;
};

// Output origin alone is not enough for an Output fault: a format refusal, a failed negotiation or
// a missing plugin at the sink must still give Title.
TEST(GraphFault, OnlyTheOutputsOwnFailuresAreOutputFailures) {
    const GQuark resource = GST_RESOURCE_ERROR;
    const GQuark stream = GST_STREAM_ERROR;
    const GQuark core = GST_CORE_ERROR;
    const GQuark library = GST_LIBRARY_ERROR;
    const ErrorCase cases[] = {
        // The sink and its device.
        {"device lost while writing", resource, GST_RESOURCE_ERROR_WRITE, TErrorOrigin::Output,
         TFaultKind::Output},
        {"device cannot be opened", resource, GST_RESOURCE_ERROR_OPEN_WRITE, TErrorOrigin::Output,
         TFaultKind::Output},
        {"device busy", resource, GST_RESOURCE_ERROR_BUSY, TErrorOrigin::Output,
         TFaultKind::Output},
        {"device gone", resource, GST_RESOURCE_ERROR_NOT_FOUND, TErrorOrigin::Output,
         TFaultKind::Output},
        {"sound server lost", resource, GST_RESOURCE_ERROR_FAILED, TErrorOrigin::Output,
         TFaultKind::Output},
        {"device settings refused", resource, GST_RESOURCE_ERROR_SETTINGS, TErrorOrigin::Output,
         TFaultKind::Output},
        {"sink state change", core, GST_CORE_ERROR_STATE_CHANGE, TErrorOrigin::Output,
         TFaultKind::Output},
        {"sink library init", library, GST_LIBRARY_ERROR_INIT, TErrorOrigin::Output,
         TFaultKind::Output},
        {"sink refuses this stream's format", stream, GST_STREAM_ERROR_FORMAT, TErrorOrigin::Output,
         TFaultKind::Title},
        {"sink cannot negotiate this stream", core, GST_CORE_ERROR_NEGOTIATION,
         TErrorOrigin::Output, TFaultKind::Title},
        // The file's source: the same resource codes, the title's fault.
        {"file missing", resource, GST_RESOURCE_ERROR_NOT_FOUND, TErrorOrigin::Source,
         TFaultKind::Title},
        {"file unreadable", resource, GST_RESOURCE_ERROR_OPEN_READ, TErrorOrigin::Source,
         TFaultKind::Title},
        {"read fails", resource, GST_RESOURCE_ERROR_READ, TErrorOrigin::Source, TFaultKind::Title},
        {"no right to read", resource, GST_RESOURCE_ERROR_NOT_AUTHORIZED, TErrorOrigin::Source,
         TFaultKind::Title},
        {"source state change", core, GST_CORE_ERROR_STATE_CHANGE, TErrorOrigin::Source,
         TFaultKind::Title},
        // Typefinding, demuxers and decoders.
        {"unknown type", stream, GST_STREAM_ERROR_TYPE_NOT_FOUND, TErrorOrigin::Other,
         TFaultKind::Title},
        {"wrong type", stream, GST_STREAM_ERROR_WRONG_TYPE, TErrorOrigin::Other, TFaultKind::Title},
        {"no decoder", stream, GST_STREAM_ERROR_CODEC_NOT_FOUND, TErrorOrigin::Other,
         TFaultKind::Title},
        {"decoding fails", stream, GST_STREAM_ERROR_DECODE, TErrorOrigin::Other, TFaultKind::Title},
        {"demuxing fails", stream, GST_STREAM_ERROR_DEMUX, TErrorOrigin::Other, TFaultKind::Title},
        {"internal data stream error", stream, GST_STREAM_ERROR_FAILED, TErrorOrigin::Other,
         TFaultKind::Title},
        {"missing plugin", core, GST_CORE_ERROR_MISSING_PLUGIN, TErrorOrigin::Other,
         TFaultKind::Title},
        {"missing plugin at the sink", core, GST_CORE_ERROR_MISSING_PLUGIN, TErrorOrigin::Output,
         TFaultKind::Title},
    };
    // Every row is checked, so one mismatch does not hide the others.
    for (const ErrorCase& c : cases)
        EXPECT_EQ(ClassifyGraphError(c.domain, c.code, c.origin), c.kind) << c.what;
}

// Elements placed as in a deck's graph, without running it.
class ErrorOrigin : public ::testing::Test {
protected:
    // Runs before each test in this fixture; GStreamer accepts repeated gst_init calls.
    void SetUp() override { gst_init(nullptr, nullptr); }

    // Parses a description into a bin, with ghost pads for any unlinked pads. The parse error is
    // dropped. ref_sink turns the floating reference into one the caller owns and must unref.
    static GstElement* make(const char* description) {
        GError* error = nullptr;
        GstElement* bin = gst_parse_bin_from_description(description, TRUE, &error);
        g_clear_error(&error);
        return GST_ELEMENT(gst_object_ref_sink(bin));
    }
};

// Origin is judged from where an element sits relative to the sink bin and from what kind of
// element it is. Everything inside `sink` counts as Output, and so does the fakesink `other` in an
// unrelated bin. The bin `player` holds a sink, yet both it and its converter `tap` give Other. A
// filesrc gives Source, a plain identity gives Other, and a null source gives Other.
TEST_F(ErrorOrigin, FollowsThePlaceNotTheParentsFlags) {
    GstElement* sink = make("identity name=inner ! fakesink name=device");
    // A bin holding a sink and other elements, as the player's bin does around the tap.
    GstElement* player = make("audioconvert name=tap ! fakesink name=other");
    GstElement* file =
        GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("filesrc", "source")));
    GstElement* decoder =
        GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("identity", nullptr)));
    // gst_bin_get_by_name returns a new reference, which is why these four are unreffed with the
    // owned elements at the end.
    GstElement* inner = gst_bin_get_by_name(GST_BIN(sink), "inner");
    GstElement* device = gst_bin_get_by_name(GST_BIN(sink), "device");
    GstElement* tap = gst_bin_get_by_name(GST_BIN(player), "tap");
    GstElement* other = gst_bin_get_by_name(GST_BIN(player), "other");

    EXPECT_EQ(player::ErrorOriginOf(GST_OBJECT(sink), sink), TErrorOrigin::Output);
    EXPECT_EQ(player::ErrorOriginOf(GST_OBJECT(inner), sink), TErrorOrigin::Output);
    EXPECT_EQ(player::ErrorOriginOf(GST_OBJECT(device), sink), TErrorOrigin::Output);
    EXPECT_EQ(player::ErrorOriginOf(GST_OBJECT(other), sink), TErrorOrigin::Output);
    EXPECT_EQ(player::ErrorOriginOf(GST_OBJECT(tap), sink), TErrorOrigin::Other);
    EXPECT_EQ(player::ErrorOriginOf(GST_OBJECT(player), sink), TErrorOrigin::Other);
    EXPECT_EQ(player::ErrorOriginOf(GST_OBJECT(file), sink), TErrorOrigin::Source);
    EXPECT_EQ(player::ErrorOriginOf(GST_OBJECT(decoder), sink), TErrorOrigin::Other);
    EXPECT_EQ(player::ErrorOriginOf(nullptr, sink), TErrorOrigin::Other);

    // Child references are dropped before the bins that hold them.
    for (GstElement* e : {inner, device, tap, other, decoder, file, player, sink})
        gst_object_unref(e);
}

// What real playbin graphs post first when the file, its decoding or the output fails.
struct GraphCase {
    // Label for the failing case. `file` selects the input and `sink` is parsed by make into the
    // audio sink.
    const char* what;
    const char* file; // "good", "missing" or "junk"
    const char* sink; // TUVAL_AUDIO_SINK-like description
    TErrorOrigin origin;
    TFaultKind kind;
};

// Builds one valid WAV file and one file of undecodable bytes in a temporary folder. Each case
// prerolls a playbin on one of them and checks both the origin and the fault kind of the first
// error.
TEST_F(ErrorOrigin, RealGraphsTellTheOutputFromTheTitle) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString good = folder.filePath(QStringLiteral("good.wav"));
    const QString junk = folder.filePath(QStringLiteral("junk.mp3"));
    ASSERT_TRUE(support::writeWav(good, 44100, 2, 1.0));
    // The bytes are computed from the index, so the junk file is the same on every run.
    QByteArray noise(20000, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>((i * 7919 + 13) % 251);
    ASSERT_TRUE(support::writeFile(junk, noise));

    // The device path and the server socket do not exist, so those sinks fail when opened. The
    // converter case checks that an element in front of the failing device leaves the origin at
    // Output.
    const GraphCase cases[] = {
        {"no sound device", "good", "osssink device=/nonexistent/dsp", TErrorOrigin::Output,
         TFaultKind::Output},
        {"no sound server", "good", "pulsesink server=unix:/nonexistent/pulse",
         TErrorOrigin::Output, TFaultKind::Output},
        {"no device behind a converter", "good", "audioconvert ! osssink device=/nonexistent/dsp",
         TErrorOrigin::Output, TFaultKind::Output},
        {"missing file", "missing", "fakesink", TErrorOrigin::Source, TFaultKind::Title},
        {"undecodable file", "junk", "fakesink", TErrorOrigin::Other, TFaultKind::Title},
    };
    for (const GraphCase& c : cases) {
        const std::string name = c.file;
        // Any name other than "good" or "junk" points at a file that is never written.
        const QString path = name == "good"   ? good
                             : name == "junk" ? junk
                                              : folder.filePath(QStringLiteral("gone.mp3"));
        GstElement* playbin = gst_element_factory_make("playbin", nullptr);
        GstElement* sink = make(c.sink);
        // Both properties are set in one varargs call, which must end with nullptr.
        g_object_set(playbin, "audio-sink", sink, "uri",
                     QUrl::fromLocalFile(path).toEncoded().constData(), nullptr);
        // PAUSED is enough for the source, typefinding, decoders and sink to start, so the errors
        // come without playing.
        gst_element_set_state(playbin, GST_STATE_PAUSED);
        GstBus* bus = gst_element_get_bus(playbin);
        // Waits up to ten seconds for the first error message; other messages are skipped.
        GstMessage* message = gst_bus_timed_pop_filtered(bus, 10 * GST_SECOND, GST_MESSAGE_ERROR);
        ASSERT_NE(message, nullptr) << c.what;
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        // The origin is taken from the element that posted the message and is then fed into the
        // classification, as the player does.
        const TErrorOrigin origin = player::ErrorOriginOf(GST_MESSAGE_SRC(message), sink);
        EXPECT_EQ(origin, c.origin) << c.what << ": " << error->message;
        EXPECT_EQ(ClassifyGraphError(error->domain, error->code, origin), c.kind)
            << c.what << ": " << error->message;
        g_clear_error(&error);
        gst_message_unref(message);
        gst_object_unref(bus);
        // The graph is brought to NULL before its last reference is dropped. The sink reference
        // from make belongs to the test and is released separately.
        gst_element_set_state(playbin, GST_STATE_NULL);
        gst_object_unref(playbin);
        gst_object_unref(sink);
    }
}

} // namespace
