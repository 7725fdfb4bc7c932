/*
 * Builds and runs a GStreamer pipeline that plays a live MPEG transport stream. Bytes pushed by
 * SendTsToSource enter an appsrc and are split by tsdemux. Each branch runs queue, parser, decoder
 * and converters: the video branch feeds an appsink that turns frames into QImages, the audio
 * branch an audio sink. The codecs come from the graph file name, and the streaming threads decide
 * which PIDs reach the branches: the source probe relinks pads, or swaps in a demultiplexer for
 * the programme that PMT messages assign to the wanted PIDs. Shared state sits under m_lock and
 * the feed element under m_feedLock; teardown clears both before stopping the pipeline.
 */
#include "playback/playback_graph.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#define GST_USE_UNSTABLE_API  // the section parser of the mpegts library
#include <gst/mpegts/mpegts.h>
#include <gst/video/video.h>

#include <future>
#include <vector>

namespace playback {

namespace {

// The source keeps this many pushes queued; past that the oldest data goes, so a decoder that
// falls behind does not build up an ever longer delay.
constexpr std::size_t kQueuedPushes = 200;
// The queue limit when no source buffer size has been set; otherwise the limit is that size times
// kQueuedPushes.
constexpr std::size_t kDefaultSourceBytes = 2 * 1024 * 1024;
// The largest 13-bit transport stream PID.
constexpr int kMaxPid = 0x1FFF;

// Frames as QImage::Format_RGB32: 0xffRRGGBB in memory order of the host.
#if G_BYTE_ORDER == G_LITTLE_ENDIAN
constexpr const char* kFrameCaps = "video/x-raw,format=BGRx";
#else
constexpr const char* kFrameCaps = "video/x-raw,format=xRGB";
#endif

// Runs once per process. The mpegts library must be initialised before onBusMessage parses
// sections.
void initialiseGstreamer() {
    static std::once_flag once;
    std::call_once(once, [] {
        gst_init(nullptr, nullptr);
        gst_mpegts_initialize();
    });
}

// Any PID outside 0..0x1FFF becomes NoPid, so that branch gets no pad.
int normalisedPid(int pid) {
    return pid >= 0 && pid <= kMaxPid ? pid : NoPid;
}

// ParsedCaps describes the parser's output. It is used only to look for a hardware video decoder,
// so audio leaves it null.
struct BranchParts {
    const char* Parser;
    const char* Decoder;
    const char* ParsedCaps;
};

// None gives null names; the callers ask only for real codecs.
BranchParts videoParts(VideoCodec codec) {
    switch (codec) {
        case VideoCodec::Mpeg2:
            return {"mpegvideoparse", "avdec_mpeg2video",
                    "video/mpeg,mpegversion=2,systemstream=false,parsed=true"};
        case VideoCodec::H264:
            return {"h264parse", "avdec_h264",
                    "video/x-h264,stream-format=byte-stream,alignment=au"};
        case VideoCodec::H265:
            return {"h265parse", "avdec_h265",
                    "video/x-h265,stream-format=byte-stream,alignment=au"};
        case VideoCodec::None:
            break;
    }
    return {nullptr, nullptr, nullptr};
}

BranchParts audioParts(AudioCodec codec) {
    switch (codec) {
        case AudioCodec::Mpa:
            return {"mpegaudioparse", "avdec_mp2float", nullptr};
        case AudioCodec::Aac:
            return {"aacparse", "avdec_aac", nullptr};
        case AudioCodec::Ac3:
            return {"ac3parse", "avdec_ac3", nullptr};
        case AudioCodec::None:
            break;
    }
    return {nullptr, nullptr, nullptr};
}

// MPA and any other codec share the generic text.
const char* audioPinError(AudioCodec codec) {
    switch (codec) {
        case AudioCodec::Aac:
            return "Could not create the AAC audio output pin for the MPEG-2 Demultiplexer.";
        case AudioCodec::Ac3:
            return "Could not create the AC3 audio output pin for the MPEG-2 Demultiplexer.";
        default:
            return "Could not create the audio output pin for the MPEG-2 Demultiplexer.";
    }
}

// Mpeg2, and anything else, get the Mpeg2 text.
const char* videoPinError(VideoCodec codec) {
    switch (codec) {
        case VideoCodec::H264:
            return "Could not create the H264 video output pin for the MPEG-2 Demultiplexer.";
        case VideoCodec::H265:
            return "Could not create the H265 video output pin for the MPEG-2 Demultiplexer.";
        default:
            return "Could not create the Mpeg2 video output pin for the MPEG-2 Demultiplexer.";
    }
}

// The decoder of highest rank among the hardware ones that take this stream, if any.
GstElement* makeHardwareDecoder(const char* parsedCaps) {
    // Lists hardware video decoders of at least marginal rank and keeps those whose sink can
    // accept the parsed caps. They are sorted highest rank first, and the first that can be
    // created is returned, named after its factory and still floating.
    GList* all = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_DECODER |
                                                           GST_ELEMENT_FACTORY_TYPE_MEDIA_VIDEO |
                                                           GST_ELEMENT_FACTORY_TYPE_HARDWARE,
                                                       GST_RANK_MARGINAL);
    GstCaps* caps = gst_caps_from_string(parsedCaps);
    GList* usable = gst_element_factory_list_filter(all, caps, GST_PAD_SINK, FALSE);
    usable = g_list_sort(usable, gst_plugin_feature_rank_compare_func);
    GstElement* decoder = nullptr;
    for (GList* l = usable; l != nullptr && decoder == nullptr; l = l->next) {
        auto* factory = GST_ELEMENT_FACTORY(l->data);
        decoder = gst_element_factory_create(
            factory, gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)));
    }
    gst_plugin_feature_list_free(usable);
    gst_plugin_feature_list_free(all);
    gst_caps_unref(caps);
    return decoder;
}

// Set when a probe found no sound output: later builds skip the probe of every output (which
// took longer than the rest of a build) and keep time with the silent sink at once.
std::atomic<bool> gNoSoundOutput{false};

// True for a fakesink, or for a bin whose one child is a fakesink; false for any other element.
bool isSilent(GstElement* sink) {
    const auto silent = [](GstElement* e) {
        GstElementFactory* factory = gst_element_get_factory(e);
        return factory != nullptr &&
               g_strcmp0(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "fakesink") == 0;
    };
    if (silent(sink) || !GST_IS_BIN(sink)) {
        return silent(sink);
    }
    // The automatic sink's own stand-in when none of its outputs opened.
    GList* children = GST_BIN_CHILDREN(sink);
    return children != nullptr && children->next == nullptr && silent(GST_ELEMENT(children->data));
}

// The audio output, or a silent one that keeps time where no sound device works.
GstElement* makeAudioSink() {
    // Once a probe has found no sound output, autoaudiosink is not tried again for the rest of the
    // process.
    GstElement* sink =
        gNoSoundOutput.load() ? nullptr : gst_element_factory_make("autoaudiosink", "audio sink");
    if (sink != nullptr) {
        gst_object_ref_sink(sink);
        // Going to READY makes autoaudiosink pick and open an output. If that fails, the sink is
        // dropped and fakesink is used instead.
        if (gst_element_set_state(sink, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE) {
            // The flag is set only here: a fallback child turns every later build straight to
            // fakesink.
            gNoSoundOutput = isSilent(sink);
            // The output it picked starts playing without waiting for a first buffer (below).
            for (GList* l = GST_BIN_CHILDREN(sink); l != nullptr; l = l->next) {
                // Only children that have an async property are changed.
                if (g_object_class_find_property(G_OBJECT_GET_CLASS(l->data), "async")) {
                    g_object_set(l->data, "async", FALSE, nullptr);
                }
            }
            return sink;
        }
        gst_element_set_state(sink, GST_STATE_NULL);
        gst_object_unref(sink);
    }
    sink = gst_element_factory_make("fakesink", "audio sink");
    if (sink != nullptr) {
        gst_object_ref_sink(sink);
        // sync makes the fakesink consume audio at clock speed, so the graph keeps time without a
        // sound output.
        g_object_set(sink, "sync", TRUE, "async", FALSE, nullptr);
    }
    return sink;
}

// Sinks the floating reference, so the caller holds a reference of its own that outlives removal
// from a bin. A missing plugin gives null.
GstElement* make(const char* factory, const char* name) {
    GstElement* element = gst_element_factory_make(factory, name);
    return element != nullptr ? GST_ELEMENT(gst_object_ref_sink(element)) : nullptr;
}

// Our references to the elements of a build; the bin holds its own.
class Owned {
  public:
    // Runs when buildGraph returns, whether it succeeded or not. Elements in the bin live on
    // through the bin's reference; the others are freed here.
    ~Owned() {
        for (GstElement* e : m_elements) {
            gst_object_unref(e);
        }
    }
    // Skips null, so callers can test the returned pointer directly.
    GstElement* keep(GstElement* element) {
        if (element != nullptr) {
            m_elements.push_back(element);
        }
        return element;
    }

  private:
    std::vector<GstElement*> m_elements;
};

// Stops at the first failure; elements added before it stay in the bin.
bool addAll(GstElement* bin, std::initializer_list<GstElement*> elements) {
    for (GstElement* e : elements) {
        if (!gst_bin_add(GST_BIN(bin), e)) {
            return false;
        }
    }
    return true;
}

// Uses the negotiated caps, or else what the pad could produce, and reads the first structure. No
// caps give an empty text.
QString codecTextOfPad(GstPad* pad) {
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (caps == nullptr) {
        caps = gst_pad_query_caps(pad, nullptr);
    }
    QString text;
    if (caps != nullptr && gst_caps_get_size(caps) > 0) {
        const GstStructure* s = gst_caps_get_structure(caps, 0);
        int version = 0;
        // A missing mpegversion stays 0, which CodecTextOfStream counts as AAC for audio/mpeg.
        gst_structure_get_int(s, "mpegversion", &version);
        text = CodecTextOfStream(QString::fromUtf8(gst_structure_get_name(s)), version);
    }
    if (caps != nullptr) {
        gst_caps_unref(caps);
    }
    return text;
}

// Keeps the sample and its mapping alive for as long as a QImage points at the pixels.
struct MappedFrame {
    GstSample* Sample;
    GstVideoFrame Frame;
};

// The cleanup function for QImage: it unmaps the frame before dropping the sample that owns the
// buffer.
void releaseFrame(void* info) {
    auto* mapped = static_cast<MappedFrame*>(info);
    gst_video_frame_unmap(&mapped->Frame);
    gst_sample_unref(mapped->Sample);
    delete mapped;
}

// Probe user data: the pad's kind and PID in one pointer.
gpointer padTag(const DemuxPad& pad) {
    // The kind goes in the bits above 16 and the PID in the low 16: a video pad on PID 0x100 gives
    // 0x10100.
    return GINT_TO_POINTER((static_cast<int>(pad.Kind) << 16) | pad.Pid);
}
DemuxPad padOfTag(gpointer tag) {
    const int value = GPOINTER_TO_INT(tag);
    return {static_cast<PadKind>(value >> 16), value & 0xFFFF};
}

// GStreamer keeps its streaming threads in a pool and reuses them for later graphs. Each build
// publishes here, and each callback reads it first, so that the race checker sees a graph made
// before any of those threads touches it (it cannot see GStreamer's own hand-over).
std::atomic<unsigned> gGraphsPublished{0};

// The acquire pairs with the release in each build's publish.
TDirectShowGraph* graphOf(gpointer self) {
    gGraphsPublished.load(std::memory_order_acquire);
    return static_cast<TDirectShowGraph*>(self);
}

// Counts pipelines created and not yet finalised; the weak reference added at build takes each one
// off.
std::atomic<int> gLivePipelines{0};

void pipelineFinalised(gpointer, GObject*) {
    gLivePipelines.fetch_sub(1);
}

gboolean collectPad(GstElement*, GstPad* pad, gpointer list) {
    // Holds a reference to each pad; the caller releases them.
    static_cast<std::vector<GstPad*>*>(list)->push_back(GST_PAD(gst_object_ref(pad)));
    return TRUE;
}

// Every element a graph may be built from, made once and dropped: the first use of each loads
// its plugin and libraries, which stopped the first build for several hundred milliseconds.
void loadGraphElements() {
    // Lists the parser and decoder names of every codec, besides the fixed elements.
    std::vector<const char*> names{"autoaudiosink", "pipeline", "appsrc",       "appsink",
                                   "tsdemux",       "queue",    "videoconvert", "audioconvert",
                                   "audioresample", "fakesink"};
    for (const VideoCodec codec : {VideoCodec::Mpeg2, VideoCodec::H264, VideoCodec::H265}) {
        names.push_back(videoParts(codec).Parser);
        names.push_back(videoParts(codec).Decoder);
    }
    for (const AudioCodec codec : {AudioCodec::Mpa, AudioCodec::Aac, AudioCodec::Ac3}) {
        names.push_back(audioParts(codec).Parser);
        names.push_back(audioParts(codec).Decoder);
    }
    for (const char* name : names) {
        if (GstElement* element = gst_element_factory_make(name, nullptr)) {
            // Created and freed at once; only the loading is wanted.
            gst_object_unref(gst_object_ref_sink(element));
        }
    }
    // The sound outputs the automatic sink chooses from, loaded but not opened: a start that
    // ends before any graph must not open (and complain about) the sound devices.
    GList* sinks = gst_element_factory_list_get_elements(
        GST_ELEMENT_FACTORY_TYPE_SINK | GST_ELEMENT_FACTORY_TYPE_MEDIA_AUDIO, GST_RANK_MARGINAL);
    for (GList* l = sinks; l != nullptr; l = l->next) {
        if (GstElement* sink = gst_element_factory_create(GST_ELEMENT_FACTORY(l->data), nullptr)) {
            // Each sound output is created and freed without a change of state, so no device
            // opens.
            gst_object_unref(gst_object_ref_sink(sink));
        }
    }
    gst_plugin_feature_list_free(sinks);
}

// Started with the first graph object, on a thread of its own; a build waits for its end.
std::shared_future<void> graphElementsLoaded() {
    // The static starts the load on its first call; every later call shares the same result.
    static const std::shared_future<void> loaded =
        std::async(std::launch::async, &loadGraphElements).share();
    return loaded;
}

}  // namespace

void TDirectShowGraph::PrepareGraphElements() {
    // Starts the load if it has not started yet, and does not wait.
    graphElementsLoaded();
}

void TDirectShowGraph::WaitForGraphElements() {
    graphElementsLoaded().wait();
}

int TDirectShowGraph::livePipelines() {
    return gLivePipelines.load();
}

TDirectShowGraph::TDirectShowGraph() {
    // Construction starts the element load in the background, and later builds wait for it to
    // finish.
    initialiseGstreamer();
    PrepareGraphElements();
}

TDirectShowGraph::~TDirectShowGraph() {
    // The graph is torn down before the wait, so no streaming thread calls into the object during
    // it.
    teardown();
    // A graph gone before its elements finished loading waits for them: nothing of GStreamer
    // is left running on after the program's window and graphs are gone.
    WaitForGraphElements();
}

void TDirectShowGraph::setFrameCallback(FrameCallback callback) {
    // Set under the lock, because onNewSample copies the callback from a streaming thread.
    std::lock_guard lock(m_lock);
    m_frameCallback = std::move(callback);
}

void TDirectShowGraph::setReportCallback(ReportCallback callback) {
    std::lock_guard lock(m_lock);
    m_reportCallback = std::move(callback);
}

void TDirectShowGraph::setCodecs(const QString& videoCodecText, const QString& audioCodecText) {
    // Only stored here: the codecs take effect at the next build.
    m_videoCodecText = videoCodecText;
    m_audioCodecText = audioCodecText;
}

void TDirectShowGraph::setHardwareAcceleration(bool on) {
    // Read by makeVideoDecoder at the next build.
    m_hardwareAcceleration = on;
}

bool TDirectShowGraph::build(QString& errorText) {
    // "Mpeg2" and "MPA" go through "decod Mpeg2MPA.grf" and come back as the Mpeg2 and Mpa codecs.
    return BuildPlaybackGraph(GraphFileName(m_videoCodecText, m_audioCodecText), errorText);
}

QSize TDirectShowGraph::videoSize() const {
    std::lock_guard lock(m_lock);
    return m_videoSize;
}

void TDirectShowGraph::report(const QString& text) {
    ReportCallback callback;
    {
        std::lock_guard lock(m_lock);
        // Copied under the lock and called without it, so the callback may call methods that take
        // the lock.
        callback = m_reportCallback;
    }
    if (callback) {
        callback(text);
    }
}

bool TDirectShowGraph::BuildPlaybackGraph(const QString& fileName, QString& errorText) {
    // A second build always replaces the first graph.
    FreePlaybackGraph();
    // Long done by the time a window shows; waited for so that no build probes the sound
    // output beside it.
    WaitForGraphElements();
    errorText.clear();
    // Per-graph state starts clean; the flowing PIDs stay NoPid until data passes a linked
    // demultiplexer pad.
    m_failed = false;
    m_videoFrames = 0;
    m_audioBuffers = 0;
    m_flowingVideoPid = NoPid;
    m_flowingAudioPid = NoPid;
    if (!buildGraph(CodecsFromGraphFileName(fileName), errorText)) {
        // Releases whatever part of the graph was built and published before the failure.
        teardown();
        m_failed = true;
        return false;
    }
    // Counted only for builds that succeed.
    ++m_buildCount;
    m_started = true;
    return true;
}

bool TDirectShowGraph::buildGraph(const GraphCodecs& codecs, QString& errorText) {
    // Each step's failure sets its own error text and returns false; the caller then tears down.
    const auto fail = [&errorText](const char* text) {
        errorText = QString::fromUtf8(text);
        return false;
    };
    Owned owned;
    GstElement* pipeline = owned.keep(make("pipeline", "graph"));
    if (pipeline == nullptr) {
        return fail("Filter graph creation error.");
    }
    // Counted as soon as the pipeline exists; the weak reference below takes it off at
    // finalisation.
    gLivePipelines.fetch_add(1);
    g_object_weak_ref(G_OBJECT(pipeline), &pipelineFinalised, nullptr);
    {
        // Published at once, so that a failure part way is torn down like a graph.
        std::lock_guard lock(m_lock);
        // A reference of its own, beside the one held by Owned, kept until teardown.
        m_pipeline = GST_ELEMENT(gst_object_ref(pipeline));
        m_codecs = codecs;
        // -1 matches the programme number given to makeDemux(-1) below.
        m_demuxProgram = -1;
        m_pendingProgram = -1;
        m_relinkRequested = false;
        m_wantedVideoPid = NoPid;
        m_wantedAudioPid = NoPid;
        // The PID-to-programme map starts empty; PMTs on the bus fill it.
        m_pidPrograms.clear();
    }

    GstElement* videoSink = owned.keep(make("appsink", "video sink"));
    if (videoSink == nullptr) {
        return fail("Could not use the Video Mixing Renderer.");
    }
    // The sinks do not wait to preroll: in this live graph a sink whose first data came after
    // a change of demultiplexer would otherwise stay paused.
    GstCaps* frameCaps = gst_caps_from_string(kFrameCaps);
    // At most two frames wait in the sink, the oldest is dropped, and frames are shown at their
    // timestamps.
    g_object_set(videoSink, "caps", frameCaps, "sync", TRUE, "max-buffers", 2, "drop", TRUE,
                 "async", FALSE, nullptr);
    gst_caps_unref(frameCaps);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &TDirectShowGraph::onNewSample;
    // this goes to the callback, so the object must stay alive while the pipeline runs; the
    // destructor tears down first.
    gst_app_sink_set_callbacks(GST_APP_SINK(videoSink), &callbacks, this, nullptr);
    if (!addAll(pipeline, {videoSink})) {
        return fail("Could not add \"Video Mixing Renderer\" filter.");
    }

    GstElement* source = owned.keep(make("appsrc", "source"));
    if (source == nullptr) {
        return fail("Could not use the Universal Source filter.");
    }
    // A transport stream of 188-byte packets.
    GstCaps* tsCaps = gst_caps_from_string("video/mpegts,systemstream=true,packetsize=188");
    // Live, stamped on arrival: the demultiplexer follows the stream's clock references.
    g_object_set(source, "caps", tsCaps, "is-live", TRUE, "format", GST_FORMAT_TIME, "do-timestamp",
                 TRUE, "block", FALSE, nullptr);
    gst_caps_unref(tsCaps);
    // Downstream leaking drops the oldest queued data when max-bytes is reached, instead of
    // blocking the pusher.
    gst_util_set_object_arg(G_OBJECT(source), "leaky-type", "downstream");
    if (!addAll(pipeline, {source})) {
        return fail("Could not add \"Universal Source\" filter.");
    }

    GstElement* audioSink = owned.keep(makeAudioSink());
    if (audioSink == nullptr) {
        return fail("Could not use the AudioRenderer filter.");
    }
    if (!addAll(pipeline, {audioSink})) {
        return fail("Could not add \"DirectSound Audio Renderer\" filter.");
    }

    // Its pads appear later, through onPadAdded.
    GstElement* demux = owned.keep(makeDemux(-1));
    if (demux == nullptr) {
        return fail("Could not use the MPEG-2 Demultiplexer filter.");
    }
    if (!addAll(pipeline, {demux})) {
        return fail("Could not add \"MPEG-2 Demultiplexer\" filter.");
    }

    // The branches; their decoders join the graph last, as a renderer's would.
    GstElement* audioQueue = nullptr;
    GstElement* audioParser = nullptr;
    GstElement* audioDecoder = nullptr;
    GstElement* audioConvert = nullptr;
    GstElement* audioResample = nullptr;
    if (codecs.Audio != AudioCodec::None) {
        const BranchParts parts = audioParts(codecs.Audio);
        audioQueue = owned.keep(make("queue", "audio queue"));
        audioParser = owned.keep(make(parts.Parser, parts.Parser));
        audioDecoder = owned.keep(make(parts.Decoder, parts.Decoder));
        audioConvert = owned.keep(make("audioconvert", "audioconvert"));
        audioResample = owned.keep(make("audioresample", "audioresample"));
        if (audioQueue == nullptr || audioParser == nullptr || audioDecoder == nullptr ||
            audioConvert == nullptr || audioResample == nullptr ||
            !addAll(pipeline, {audioQueue, audioParser, audioConvert, audioResample})) {
            return fail(audioPinError(codecs.Audio));
        }
    }
    GstElement* videoQueue = nullptr;
    GstElement* videoParser = nullptr;
    GstElement* videoDecoder = nullptr;
    GstElement* videoConvert = nullptr;
    if (codecs.Video != VideoCodec::None) {
        const BranchParts parts = videoParts(codecs.Video);
        videoQueue = owned.keep(make("queue", "video queue"));
        videoParser = owned.keep(make(parts.Parser, parts.Parser));
        videoDecoder = owned.keep(makeVideoDecoder(codecs.Video));
        videoConvert = owned.keep(make("videoconvert", "videoconvert"));
        if (videoQueue == nullptr || videoParser == nullptr || videoDecoder == nullptr ||
            videoConvert == nullptr || !addAll(pipeline, {videoQueue, videoParser, videoConvert})) {
            return fail(videoPinError(codecs.Video));
        }
    }

    // Only the source and the demultiplexer are linked now; the demultiplexer's pads come with the
    // stream.
    if (!gst_element_link(source, demux)) {
        return fail("Could not connect pins Universal Source/MPEG-2 Demultiplexer.");
    }
    // Both branches are needed: a file name whose video or audio is unknown fails here, with video
    // checked first.
    if (videoQueue == nullptr) {
        return fail("Filter demultiplexer video pin not found.");
    }
    if (audioQueue == nullptr) {
        return fail("Filter demultiplexer audio pin not found.");
    }
    // The converters between decoder and sink adapt the output to the frame format the appsink
    // asks for.
    if (!addAll(pipeline, {videoDecoder}) ||
        !gst_element_link_many(videoQueue, videoParser, videoDecoder, videoConvert, videoSink,
                               nullptr)) {
        return fail("Impossible to render Video.");
    }
    if (!addAll(pipeline, {audioDecoder}) ||
        !gst_element_link_many(audioQueue, audioParser, audioDecoder, audioConvert, audioResample,
                               audioSink, nullptr)) {
        return fail("Impossible to render Audio.");
    }
    m_videoDecoderName = QString::fromUtf8(GST_OBJECT_NAME(videoDecoder));
    m_audioDecoderName = QString::fromUtf8(GST_OBJECT_NAME(audioDecoder));

    // Counts the decoded audio buffers in m_audioBuffers.
    GstPad* decoded = gst_element_get_static_pad(audioDecoder, "src");
    gst_pad_add_probe(decoded, GST_PAD_PROBE_TYPE_BUFFER, &TDirectShowGraph::onAudioDecoded, this,
                      nullptr);
    gst_object_unref(decoded);
    // Every pushed buffer passes onSourceData, where PID and programme changes are applied on the
    // streaming thread.
    GstPad* sourcePad = gst_element_get_static_pad(source, "src");
    gst_pad_add_probe(sourcePad, GST_PAD_PROBE_TYPE_BUFFER, &TDirectShowGraph::onSourceData, this,
                      nullptr);
    gst_object_unref(sourcePad);
    GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(pipeline));
    // A sync handler runs on the thread that posts the message, so no main loop is needed.
    gst_bus_set_sync_handler(bus, &TDirectShowGraph::onBusMessage, this, nullptr);
    gst_object_unref(bus);

    // The bin lists its most recent elements first: the decoders lead.
    m_filterNames.clear();
    for (GList* l = GST_BIN_CHILDREN(pipeline); l != nullptr; l = l->next) {
        m_filterNames << QString::fromUtf8(GST_OBJECT_NAME(l->data));
    }
    {
        std::lock_guard lock(m_lock);
        // Borrowed pointers: the pipeline holds these elements, and m_pipeline holds the pipeline.
        m_source = source;
        m_demux = demux;
        m_videoQueue = videoQueue;
        m_audioQueue = audioQueue;
    }
    // Released before PLAYING starts the streaming threads that read these fields.
    gGraphsPublished.fetch_add(1, std::memory_order_release);
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        return fail("Filter media control interface not found.");
    }

    // The feed source appears only once the graph plays; pushes before that report No Graph.
    std::lock_guard feed(m_feedLock);
    // A reference of its own, released by teardown under the same lock.
    m_feedSource = GST_ELEMENT(gst_object_ref(source));
    // A 1316-byte source buffer gives 263'200 queued bytes; with no size set, the limit is 2 MiB.
    const std::size_t bytes =
        m_sourceBytes > 0 ? m_sourceBytes * kQueuedPushes : kDefaultSourceBytes;
    g_object_set(m_feedSource, "max-bytes", guint64(bytes), nullptr);
    // Each new graph reports its first No Graph and its first push failure once again.
    m_noGraphReported = false;
    m_pushFailReported = false;
    return true;
}

GstElement* TDirectShowGraph::makeDemux(int programNumber) {
    GstElement* demux = make("tsdemux", "demux");
    if (demux == nullptr) {
        return nullptr;
    }
    // The signal carries this, so the pads of each demultiplexer, old or new, reach onPadAdded.
    g_object_set(demux, "program-number", programNumber, nullptr);
    g_signal_connect(demux, "pad-added", G_CALLBACK(&TDirectShowGraph::onPadAdded), this);
    return demux;
}

GstElement* TDirectShowGraph::makeVideoDecoder(VideoCodec codec) {
    const BranchParts parts = videoParts(codec);
    // With acceleration on, a hardware decoder is tried first; if none is usable, the software one
    // is made.
    if (m_hardwareAcceleration) {
        if (GstElement* decoder = makeHardwareDecoder(parts.ParsedCaps)) {
            // Sunk here, so it is owned like an element from make.
            return GST_ELEMENT(gst_object_ref_sink(decoder));
        }
    }
    return make(parts.Decoder, parts.Decoder);
}

void TDirectShowGraph::FreePlaybackGraph() {
    teardown();
}

void TDirectShowGraph::teardown() {
    GstElement* feedSource = nullptr;
    {
        // Waits for a push in progress; none can start afterwards.
        std::lock_guard feed(m_feedLock);
        // Cleared first, so SendTsToSource finds no source before the pipeline stops.
        feedSource = m_feedSource;
        m_feedSource = nullptr;
    }
    if (feedSource != nullptr) {
        gst_object_unref(feedSource);
    }
    GstElement* pipeline = nullptr;
    QImage lastFrame;
    {
        std::lock_guard lock(m_lock);
        // From here on, onSourceData sees m_pipeline as null and leaves the graph alone.
        pipeline = m_pipeline;
        m_pipeline = nullptr;
        m_source = nullptr;
        m_demux = nullptr;
        m_videoQueue = nullptr;
        m_audioQueue = nullptr;
        m_pendingProgram = -1;
        m_relinkRequested = false;
        // The last frame is taken out under the lock but released at the end of the function,
        // outside it.
        lastFrame.swap(m_lastFrame);
    }
    // From here ResizeVideo returns nothing until the next successful build.
    m_started = false;
    m_filterNames.clear();
    m_videoDecoderName.clear();
    m_audioDecoderName.clear();
    if (pipeline != nullptr) {
        // Stops and joins the streaming threads: no callback runs after this.
        gst_element_set_state(pipeline, GST_STATE_NULL);
        {
            // The streaming threads touch this object only under the lock; taking it once more
            // after they have stopped lets the race checker see that (it cannot see GStreamer's
            // own joins).
            std::lock_guard lock(m_lock);
        }
        GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(pipeline));
        // Leaves no handler that could call into this object.
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        // A message left queued would hold the pipeline through its source.
        gst_bus_set_flushing(bus, TRUE);
        gst_object_unref(bus);
        // If this was the last reference, the pipeline is finalised and gLivePipelines drops by
        // one.
        gst_object_unref(pipeline);
    }
}

std::optional<VideoPlacement> TDirectShowGraph::ResizeVideo(QSize clientSize,
                                                            bool useRendererSize) const {
    // Nothing before a successful build or after a teardown.
    if (!m_started) {
        return std::nullopt;
    }
    return playback::ResizeVideo(videoSize(), clientSize, useRendererSize);
}

QImage TDirectShowGraph::CaptureVideoFrame() const {
    std::lock_guard lock(m_lock);
    // Shares the frame's buffer rather than copying the pixels; empty when there is no graph.
    return m_pipeline != nullptr ? m_lastFrame : QImage();
}

QString TDirectShowGraph::GetGraphFilterName(int index) const {
    // Index 0 is the audio decoder, the last element added; an index out of range gives an empty
    // text.
    return index >= 0 && index < m_filterNames.size() ? m_filterNames.at(index) : QString();
}

bool TDirectShowGraph::SetDemuxPids(int videoPid, int audioPid) {
    {
        std::lock_guard lock(m_lock);
        if (m_pipeline != nullptr) {
            // Applied by the streaming thread at the next push.
            m_wantedVideoPid = normalisedPid(videoPid);
            m_wantedAudioPid = normalisedPid(audioPid);
            m_relinkRequested = true;
            // Called with the lock held, which chooseProgram needs.
            chooseProgram();
            return true;
        }
    }
    // Reported after the lock is released.
    report(QStringLiteral("SetNewPids \"No Graph\""));
    return false;
}

bool TDirectShowGraph::SendTsToSource(const std::uint8_t* buffer, std::size_t length) {
    // The lock is held through the push, so the source cannot be released in the middle of it.
    std::unique_lock feed(m_feedLock);
    if (m_feedSource == nullptr) {
        const bool first = !m_noGraphReported;
        m_noGraphReported = true;
        feed.unlock();
        // Only the first failed call per graph is reported; later ones return false quietly.
        if (first) {
            report(QStringLiteral("UniversalSourceSendData \"No Graph\""));
        }
        return false;
    }
    // Never blocks: a full queue drops its oldest data instead.
    const GstFlowReturn flow =
        gst_app_src_push_buffer(GST_APP_SRC(m_feedSource), gst_buffer_new_memdup(buffer, length));
    // gst_buffer_new_memdup has copied the bytes, so the caller's buffer is free again whatever
    // the result.
    if (flow == GST_FLOW_OK) {
        return true;
    }
    const bool first = !m_pushFailReported;
    m_pushFailReported = true;
    feed.unlock();
    // A failed push marks the graph failed; this is reported once per graph.
    if (first) {
        m_failed = true;
        report(QStringLiteral("UniversalSourceSendData stop"));
    }
    return false;
}

bool TDirectShowGraph::SetSourceBufferSize(std::size_t bytes) {
    std::unique_lock feed(m_feedLock);
    // Kept even without a graph, so the next build sizes its queue from it.
    m_sourceBytes = bytes;
    if (m_feedSource == nullptr) {
        feed.unlock();
        report(QStringLiteral("UniversalSourceSetBuffer \"No Graph\""));
        return false;
    }
    // Zero restores the 2 MiB default.
    const std::size_t queued = bytes > 0 ? bytes * kQueuedPushes : kDefaultSourceBytes;
    g_object_set(m_feedSource, "max-bytes", guint64(queued), nullptr);
    return true;
}

void TDirectShowGraph::chooseProgram() {
    // The caller holds m_lock. The video PID's programme is preferred, then the audio PID's; if
    // neither is known, nothing changes.
    int program = -1;
    for (const int pid : {m_wantedVideoPid, m_wantedAudioPid}) {
        const auto found = m_pidPrograms.find(pid);
        if (program < 0 && found != m_pidPrograms.end()) {
            program = found->second;
        }
    }
    // A PMT of programme 3 lists 0x100; with video 0x100 wanted and programme -1 in the
    // demultiplexer, programme 3 becomes pending for the next push.
    if (program >= 0 && program != m_demuxProgram) {
        m_pendingProgram = program;
    }
}

TDirectShowGraph::Links TDirectShowGraph::links() const {
    std::lock_guard lock(m_lock);
    // A snapshot: the element pointers are borrowed, and the PIDs may change once the lock is
    // released.
    return {m_pipeline,   m_source, m_demux,          m_videoQueue,
            m_audioQueue, m_codecs, m_wantedVideoPid, m_wantedAudioPid};
}

void TDirectShowGraph::linkSelectedPads(const Links& links) {
    // Runs on streaming threads, from onPadAdded and onSourceData; without a demultiplexer there
    // is nothing to link.
    if (links.Demux == nullptr) {
        return;
    }
    std::vector<GstPad*> pads;
    gst_element_foreach_src_pad(links.Demux, &collectPad, &pads);
    struct Target {
        PadKind Kind;
        int Pid;
        GstElement* Queue;
        QString Codec;
        const char* What;
    };
    const Target targets[] = {
        {PadKind::Video, links.VideoPid, links.VideoQueue, VideoCodecText(links.Codecs.Video),
         "video"},
        {PadKind::Audio, links.AudioPid, links.AudioQueue, AudioCodecText(links.Codecs.Audio),
         "audio"},
    };
    std::vector<QString> reports;
    for (const Target& t : targets) {
        if (t.Queue == nullptr) {
            continue;
        }
        GstPad* wanted = nullptr;
        for (GstPad* pad : pads) {
            const DemuxPad parsed = ParseDemuxPadName(QString::fromUtf8(GST_PAD_NAME(pad)));
            // Matches on kind and PID. With several matches the last one wins, and NoPid matches
            // nothing.
            if (t.Pid != NoPid && parsed.Kind == t.Kind && parsed.Pid == t.Pid) {
                wanted = pad;
            }
        }
        GstPad* sink = gst_element_get_static_pad(t.Queue, "sink");
        GstPad* current = gst_pad_get_peer(sink);
        // A queue linked to another pad is unlinked first; one already on the wanted pad is left
        // as it is.
        if (current != nullptr && current != wanted) {
            gst_pad_unlink(current, sink);
        }
        if (wanted != nullptr && current != wanted) {
            const QString found = codecTextOfPad(wanted);
            // If Mpeg2 was chosen but the video PID carries H264 caps, this is reported, the graph
            // is marked failed, and the pad stays unlinked.
            if (found != t.Codec) {
                m_failed = true;
                reports.push_back(QStringLiteral("The %1 on PID %2 is %3, the codec chosen is %4")
                                      .arg(QLatin1String(t.What))
                                      .arg(t.Pid)
                                      .arg(found, t.Codec));
            } else if (GST_PAD_LINK_FAILED(gst_pad_link(wanted, sink))) {
                m_failed = true;
                reports.push_back(QStringLiteral("The %1 on PID %2 could not be linked")
                                      .arg(QLatin1String(t.What))
                                      .arg(t.Pid));
            }
        }
        if (current != nullptr) {
            gst_object_unref(current);
        }
        gst_object_unref(sink);
    }
    // Drops the references taken by collectPad.
    for (GstPad* pad : pads) {
        gst_object_unref(pad);
    }
    // Reports go out only after the pads are released.
    for (const QString& text : reports) {
        report(text);
    }
}

GstElement* TDirectShowGraph::swapDemux(const Links& links, int programNumber) {
    // Both queues are detached first, so no pad of the old demultiplexer stays linked to them.
    for (GstElement* queue : {links.VideoQueue, links.AudioQueue}) {
        if (queue == nullptr) {
            continue;
        }
        GstPad* sink = gst_element_get_static_pad(queue, "sink");
        if (GstPad* peer = gst_pad_get_peer(sink)) {
            gst_pad_unlink(peer, sink);
            gst_object_unref(peer);
        }
        gst_object_unref(sink);
    }
    // The source is unlinked before the old demultiplexer is stopped.
    gst_element_unlink(links.Source, links.Demux);
    gst_element_set_state(links.Demux, GST_STATE_NULL);
    // Removing it from the bin drops the bin's reference; links.Demux is stale from here on.
    gst_bin_remove(GST_BIN(links.Pipeline), links.Demux);

    GstElement* demux = makeDemux(programNumber);
    if (demux == nullptr) {
        // If no new one can be made, the source stays unlinked and null is returned.
        return nullptr;
    }
    // The new demultiplexer is made for the programme, then added and linked to the source.
    if (!gst_bin_add(GST_BIN(links.Pipeline), demux) || !gst_element_link(links.Source, demux)) {
        gst_object_unref(demux);
        return nullptr;
    }
    // Brings it up to the pipeline's playing state, so it takes the next buffer.
    gst_element_sync_state_with_parent(demux);
    // The bin's reference keeps it alive; the returned pointer is borrowed, like m_demux.
    gst_object_unref(demux);
    return demux;
}

void TDirectShowGraph::onPadAdded(GstElement* demux, GstPad* pad, gpointer self) {
    // Called on the demultiplexer's streaming thread as each stream's pad appears.
    auto* graph = graphOf(self);
    const DemuxPad parsed = ParseDemuxPadName(QString::fromUtf8(GST_PAD_NAME(pad)));
    // The tag saves parsing the name again for each buffer in onDemuxPadData.
    g_object_set_data(G_OBJECT(pad), "kv-pad", padTag(parsed));
    gst_pad_add_probe(
        pad,
        static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
        &TDirectShowGraph::onDemuxPadData, self, nullptr);
    const Links links = graph->links();
    // Pads of a demultiplexer that has already been swapped out are not linked.
    if (demux == links.Demux) {
        graph->linkSelectedPads(links);
    }
}

GstPadProbeReturn TDirectShowGraph::onDemuxPadData(GstPad* pad, GstPadProbeInfo*, gpointer self) {
    // Streams nobody plays are dropped here, so the demultiplexer never stops for them.
    if (!gst_pad_is_linked(pad)) {
        return GST_PAD_PROBE_DROP;
    }
    auto* graph = graphOf(self);
    const DemuxPad tag = padOfTag(g_object_get_data(G_OBJECT(pad), "kv-pad"));
    std::lock_guard lock(graph->m_lock);
    // Records which PID last carried data for each kind of branch.
    if (tag.Kind == PadKind::Video) {
        graph->m_flowingVideoPid = tag.Pid;
    } else if (tag.Kind == PadKind::Audio) {
        graph->m_flowingAudioPid = tag.Pid;
    }
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn TDirectShowGraph::onSourceData(GstPad*, GstPadProbeInfo*, gpointer self) {
    auto* graph = graphOf(self);
    // Runs on the source's streaming thread for each pushed buffer; it is the one place where
    // relinks and demultiplexer swaps happen.
    Links links;
    // -1 means no programme change on this push.
    int program = -1;
    bool relink = false;
    {
        std::lock_guard lock(graph->m_lock);
        if (graph->m_pipeline == nullptr) {
            return GST_PAD_PROBE_OK;
        }
        links = {graph->m_pipeline,       graph->m_source,        graph->m_demux,
                 graph->m_videoQueue,     graph->m_audioQueue,    graph->m_codecs,
                 graph->m_wantedVideoPid, graph->m_wantedAudioPid};
        if (graph->m_pendingProgram >= 0 && graph->m_pendingProgram != graph->m_demuxProgram) {
            program = graph->m_pendingProgram;
            // Claimed under the lock, so a later push does not swap again for the same programme.
            graph->m_demuxProgram = program;
        }
        relink = graph->m_relinkRequested;
        // Read and cleared in one step: a request that arrives later waits for the next push.
        graph->m_relinkRequested = false;
    }
    if (program < 0) {
        // Without a programme change, a requested relink is applied on this thread before the
        // buffer passes on.
        if (relink) {
            graph->linkSelectedPads(links);
        }
        return GST_PAD_PROBE_OK;
    }
    // A new demultiplexer for the programme: this buffer goes, so that the next one reaches it
    // after the stream's start events. Its pads link as they come.
    GstElement* demux = graph->swapDemux(links, program);
    {
        // A null demultiplexer is stored too, which stops later relinks until the next build.
        std::lock_guard lock(graph->m_lock);
        graph->m_demux = demux;
    }
    if (demux == nullptr) {
        graph->m_failed = true;
        graph->report(QStringLiteral("Could not use the MPEG-2 Demultiplexer filter."));
    }
    return GST_PAD_PROBE_DROP;
}

GstPadProbeReturn TDirectShowGraph::onAudioDecoded(GstPad*, GstPadProbeInfo*, gpointer self) {
    auto* graph = graphOf(self);
    std::lock_guard lock(graph->m_lock);
    // Incremented under the lock, like the other counters.
    ++graph->m_audioBuffers;
    return GST_PAD_PROBE_OK;
}

GstFlowReturn TDirectShowGraph::onNewSample(GstAppSink* sink, gpointer self) {
    // Called on the sink's streaming thread for each decoded frame.
    auto* graph = graphOf(self);
    // Pulling takes ownership of the sample; a null sample ends the call with OK.
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (sample == nullptr) {
        return GST_FLOW_OK;
    }
    GstVideoInfo info;
    auto* mapped = new MappedFrame{sample, {}};
    // A sample whose caps cannot describe a frame, or whose buffer cannot be mapped, is dropped.
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) ||
        !gst_video_frame_map(&mapped->Frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
        gst_sample_unref(sample);
        delete mapped;
        return GST_FLOW_OK;
    }
    // Shares the decoded buffer; it goes back to GStreamer when the last copy of the image goes.
    QImage frame(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped->Frame, 0)),
                 GST_VIDEO_FRAME_WIDTH(&mapped->Frame), GST_VIDEO_FRAME_HEIGHT(&mapped->Frame),
                 GST_VIDEO_FRAME_PLANE_STRIDE(&mapped->Frame, 0), QImage::Format_RGB32,
                 &releaseFrame, mapped);
    FrameCallback callback;
    QImage previous = frame;
    {
        std::lock_guard lock(graph->m_lock);
        // The previous frame is released outside the lock.
        previous.swap(graph->m_lastFrame);
        // The size read by videoSize and ResizeVideo follows every frame.
        graph->m_videoSize = frame.size();
        callback = graph->m_frameCallback;
        ++graph->m_videoFrames;
    }
    if (callback) {
        // Called outside the lock; the image keeps its buffer mapped until its last copy goes.
        callback(frame);
    }
    return GST_FLOW_OK;
}

GstBusSyncReply TDirectShowGraph::onBusMessage(GstBus*, GstMessage* message, gpointer self) {
    // Runs on whichever thread posted the message.
    auto* graph = graphOf(self);
    switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ELEMENT:
            // Only element messages that carry an MPEG-TS section, and of those only PMTs, are
            // used.
            if (GstMpegtsSection* section = gst_message_parse_mpegts_section(message)) {
                const GstMpegtsPMT* pmt = GST_MPEGTS_SECTION_TYPE(section) == GST_MPEGTS_SECTION_PMT
                                              ? gst_mpegts_section_get_pmt(section)
                                              : nullptr;
                std::vector<int> pids;
                // Each elementary stream's PID is collected before the section is released.
                for (guint i = 0; pmt != nullptr && i < pmt->streams->len; ++i) {
                    pids.push_back(
                        static_cast<GstMpegtsPMTStream*>(g_ptr_array_index(pmt->streams, i))->pid);
                }
                const int program = pmt != nullptr ? pmt->program_number : -1;
                gst_mpegts_section_unref(section);
                if (program >= 0) {
                    std::lock_guard lock(graph->m_lock);
                    for (const int pid : pids) {
                        // Each PID maps to the programme whose PMT listed it last.
                        graph->m_pidPrograms[pid] = program;
                    }
                    // A programme now known for a wanted PID becomes pending for the next push.
                    graph->chooseProgram();
                }
            }
            break;
        case GST_MESSAGE_ERROR: {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            const QString text = QStringLiteral("GStreamer error in %1: %2")
                                     .arg(QString::fromUtf8(GST_OBJECT_NAME(message->src)),
                                          QString::fromUtf8(error->message));
            g_error_free(error);
            {
                std::lock_guard lock(graph->m_lock);
                // Marked failed under the lock, then reported outside it.
                graph->m_failed = true;
            }
            graph->report(text);
            break;
        }
        default:
            break;
    }
    // A handler that drops a message owns it: the bus frees only the messages it keeps. Each
    // message holds its source, so one left here would keep the whole pipeline alive.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

}  // namespace playback
