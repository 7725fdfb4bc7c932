#pragma once
// The playback graph over GStreamer: appsrc (the push source the TS reader feeds) -> tsdemux ->
// queue, parser and decoder per selected stream -> an appsink whose frames the window paints,
// and the default audio output (a silent sink where no sound device works).
//
// Build, free, PID changes and the read-outs run on the window thread; SendTsToSource and
// SetSourceBufferSize on the reader thread. Free waits for a push in progress, so no push can
// reach a freed graph. Errors of the streaming threads are reported through the report callback.

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <QStringList>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "playback/graph_logic.h"
#include "playback/player.h"

namespace playback {

class TDirectShowGraph final : public Player {
  public:
    TDirectShowGraph();
    ~TDirectShowGraph() override;
    TDirectShowGraph(const TDirectShowGraph&) = delete;
    TDirectShowGraph& operator=(const TDirectShowGraph&) = delete;

    // The codecs come from the graph file name; false with the error text on failure, and then
    // nothing is left built.
    bool BuildPlaybackGraph(const QString& fileName, QString& errorText);
    void FreePlaybackGraph();
    // Nothing without a graph.
    std::optional<VideoPlacement> ResizeVideo(QSize clientSize, bool useRendererSize) const;
    // The last decoded frame; null without a graph or before the first frame.
    QImage CaptureVideoFrame() const;
    // Links the demultiplexer's streams with these PIDs (NoPid for none) to the decoders,
    // switching the demultiplexer to their programme when needed; the decoders stay. Applied by
    // the streaming thread at the next push.
    bool SetDemuxPids(int videoPid, int audioPid);
    // Element names, decoders first (audio, then video); empty past the end.
    QString GetGraphFilterName(int index) const;
    bool SendTsToSource(const std::uint8_t* buffer, std::size_t length);
    bool SetSourceBufferSize(std::size_t bytes);

    // Player
    void setFrameCallback(FrameCallback callback) override;
    void setReportCallback(ReportCallback callback) override;
    void setCodecs(const QString& videoCodecText, const QString& audioCodecText) override;
    void setHardwareAcceleration(bool on) override;
    bool build(QString& errorText) override;
    void free() override { FreePlaybackGraph(); }
    bool setPids(int videoPid, int audioPid) override { return SetDemuxPids(videoPid, audioPid); }
    bool isStarted() const override { return m_started.load(); }
    bool hasFailed() const override { return m_failed.load(); }
    QSize videoSize() const override;
    QImage lastFrame() const override { return CaptureVideoFrame(); }
    QString videoDecoderName() const override { return m_videoDecoderName; }
    QString audioDecoderName() const override { return m_audioDecoderName; }
    void setBufferSize(std::size_t bytes) override { SetSourceBufferSize(bytes); }
    bool pushTs(const std::uint8_t* data, std::size_t length) override {
        return SendTsToSource(data, length);
    }

    // Read-outs for the statistics and the tests.
    std::uint64_t videoFrameCount() const { return m_videoFrames.load(); }
    std::uint64_t audioBufferCount() const { return m_audioBuffers.load(); }
    // The PIDs whose data last reached the decoders.
    int flowingVideoPid() const { return m_flowingVideoPid.load(); }
    int flowingAudioPid() const { return m_flowingAudioPid.load(); }
    // Builds since construction; a PID change within a graph does not count.
    int buildCount() const { return m_buildCount; }
    // GStreamer pipelines of every graph of the process not yet finalised.
    static int livePipelines();
    // Loads the plugins of every element a graph may use on a thread of its own (the first
    // graph object starts it); WaitForGraphElements returns once that is done.
    static void PrepareGraphElements();
    static void WaitForGraphElements();

  private:
    // What the link work of the streaming thread needs, copied under the lock.
    struct Links {
        GstElement* Pipeline = nullptr;
        GstElement* Source = nullptr;
        GstElement* Demux = nullptr;
        GstElement* VideoQueue = nullptr;
        GstElement* AudioQueue = nullptr;
        GraphCodecs Codecs;
        int VideoPid = NoPid;
        int AudioPid = NoPid;
    };

    bool buildGraph(const GraphCodecs& codecs, QString& errorText);
    GstElement* makeDemux(int programNumber);
    GstElement* makeVideoDecoder(VideoCodec codec);
    void teardown();
    void report(const QString& text);
    Links links() const;
    void linkSelectedPads(const Links& links);
    GstElement* swapDemux(const Links& links, int programNumber);
    void chooseProgram();

    static void onPadAdded(GstElement* demux, GstPad* pad, gpointer self);
    static GstPadProbeReturn onDemuxPadData(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    static GstPadProbeReturn onSourceData(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    static GstPadProbeReturn onAudioDecoded(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    static GstFlowReturn onNewSample(GstAppSink* sink, gpointer self);
    static GstBusSyncReply onBusMessage(GstBus* bus, GstMessage* message, gpointer self);

    // Window thread only.
    QString m_videoCodecText = QStringLiteral("Mpeg2");
    QString m_audioCodecText = QStringLiteral("MPA");
    bool m_hardwareAcceleration = false;
    QStringList m_filterNames;
    QString m_videoDecoderName;
    QString m_audioDecoderName;
    int m_buildCount = 0;

    // State shared with the streaming threads. Never held while calling GStreamer, which calls
    // back with its own locks held. Links and the demultiplexer change only on the source's
    // streaming thread (at a push, or when the demultiplexer adds a pad), so they never race.
    mutable std::mutex m_lock;
    GstElement* m_pipeline = nullptr;
    GstElement* m_source = nullptr;
    GstElement* m_demux = nullptr;
    GstElement* m_videoQueue = nullptr;
    GstElement* m_audioQueue = nullptr;
    GraphCodecs m_codecs;
    int m_demuxProgram = -1;
    int m_pendingProgram = -1;
    bool m_relinkRequested = false;
    int m_wantedVideoPid = NoPid;
    int m_wantedAudioPid = NoPid;
    std::map<int, int> m_pidPrograms;
    FrameCallback m_frameCallback;
    ReportCallback m_reportCallback;
    QImage m_lastFrame;
    QSize m_videoSize;

    // The feed: a push holds this lock while it runs; free takes the source away under it.
    std::mutex m_feedLock;
    GstElement* m_feedSource = nullptr;
    bool m_noGraphReported = false;
    bool m_pushFailReported = false;
    std::size_t m_sourceBytes = 0;

    std::atomic<bool> m_started{false};
    std::atomic<bool> m_failed{false};
    std::atomic<std::uint64_t> m_videoFrames{0};
    std::atomic<std::uint64_t> m_audioBuffers{0};
    std::atomic<int> m_flowingVideoPid{NoPid};
    std::atomic<int> m_flowingAudioPid{NoPid};
};

}  // namespace playback
