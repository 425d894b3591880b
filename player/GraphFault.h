#pragma once

#include <gst/gst.h>

namespace player {

// What a graph's failure says about what can play next.
enum class TFaultKind {
    // The title: its file is missing or unreadable, or it cannot be demuxed or decoded.
    // Another title may well play.
    Title,
    // The output: the audio sink or its device failed (the sound server went away, the sound
    // card was unplugged). Every title fails the same way until the output is back.
    Output,
};

// Where in a deck's graph the element that posted an error sits.
enum class TErrorOrigin {
    Output, // the audio sink, or an element inside the sink's bin
    Source, // the element reading the file
    Other,  // typefinding, demuxers, parsers, decoders, converters, the tap
};

// The first error a stream posts tells what failed. GStreamer's conventions: sinks report
// their device in the resource domain (OPEN_WRITE, WRITE, BUSY, NOT_FOUND for a device that
// is gone, FAILED for a lost sound server), or as core or library failures of their state
// changes; the file's source reports NOT_FOUND, OPEN_READ, READ and SEEK in the same
// resource domain; typefinding, demuxers and decoders report in the stream domain
// (TYPE_NOT_FOUND, WRONG_TYPE, CODEC_NOT_FOUND, DECODE, DEMUX, FORMAT), and a missing
// decoder as CORE MISSING_PLUGIN. So the domain alone cannot tell a missing device from a
// missing file: the origin decides, and only the output's own failures are output failures.
// A stream error from the sink (it refused this stream's format) is the title's. Pure.
TFaultKind ClassifyGraphError(GQuark domain, int code, TErrorOrigin origin);

// The origin of an error posted by `source` in a graph whose audio sink is `audioSink`:
// the sink, anything inside it and any element flagged as a sink are the output; an element
// flagged as a source is the file's source. Any thread.
TErrorOrigin ErrorOriginOf(GstObject* source, GstElement* audioSink);

} // namespace player
