#include "player/GraphFault.h"

namespace player {

TFaultKind ClassifyGraphError(GQuark domain, int code, TErrorOrigin origin) {
    if (origin != TErrorOrigin::Output)
        return TFaultKind::Title;
    if (domain == GST_STREAM_ERROR)
        return TFaultKind::Title;
    if (domain == GST_CORE_ERROR &&
        (code == GST_CORE_ERROR_NEGOTIATION || code == GST_CORE_ERROR_MISSING_PLUGIN))
        return TFaultKind::Title;
    return TFaultKind::Output;
}

TErrorOrigin ErrorOriginOf(GstObject* source, GstElement* audioSink) {
    if (source == nullptr)
        return TErrorOrigin::Other;
    // Bins take the flags of their children (playbin's sink bin is flagged a sink, and holds
    // the tap): only an element's own flags tell what it is.
    const bool element = GST_IS_ELEMENT(source) && !GST_IS_BIN(source);
    if (element && GST_OBJECT_FLAG_IS_SET(source, GST_ELEMENT_FLAG_SINK))
        return TErrorOrigin::Output;
    GstObject* object = GST_OBJECT(gst_object_ref(source));
    while (object != nullptr) {
        if (audioSink != nullptr && object == GST_OBJECT(audioSink)) {
            gst_object_unref(object);
            return TErrorOrigin::Output;
        }
        GstObject* parent = gst_object_get_parent(object);
        gst_object_unref(object);
        object = parent;
    }
    if (element && GST_OBJECT_FLAG_IS_SET(source, GST_ELEMENT_FLAG_SOURCE))
        return TErrorOrigin::Source;
    return TErrorOrigin::Other;
}

} // namespace player
