#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/EnvelopePoint.h"
#include "arrangement/AdvisorService.h"
#include "arrangement/AnalysisCache.h"
#include "arrangement/ArrPersistence.h"
#include "arrangement/ProjectState.h"
#include "core/RealtimeMonitoring.h"
#include "core/LiveMetricsState.h"
#include "core/EditorFeeds.h"
#include "core/LoudnessHistory.h"
#include "core/RecordFifo.h"
#include "core/TransportSnapshot.h"
#include "core/TwoSlotExchange.h"
#include "core/UiSnapshotRing.h"
#include "core/VantorDiagnostics.h"
#include "core/VantorShutdownController.h"
#include "core/WaveColourSample.h"
#include "metering/AudioRingBuffer.h"
#include "metering/BiquadBank.h"
#include "metering/LevelMetricsEngine.h"
#include "metering/RealTimeAnalyser.h"
#include "modules/StereoTapBuffer.h"
#include "spectral/SimpleSpectrumAnalyser.h"
#include "spectral/SpectrogramColumnBuffer.h"
#include "spectral/SpectrogramEngine.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

/** The plug-in's audio processor: a stereo pass-through that measures what it is
    given. One instance per plug-in instance, owned by the host's wrapper. */
class OrvaleAudioProcessor : public juce::AudioProcessor
{
public:
    static constexpr int shutdownDrainTimeoutMs = 1500;

    using LevelFifo = orvale::LevelFifo;
    using BandFifo = orvale::BandFifo;

    OrvaleAudioProcessor();
    ~OrvaleAudioProcessor() override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return "Orvale"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    // VST3 hosts list the program in their preset menus, and a nameless one
    // fails the format's conformance checks.
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    /** State chunks larger than this are treated as damaged: no host writes
        one, and parsing one would stall the host. */
    static constexpr int maxStateBytes = 8 * 1024 * 1024;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Writes or reads the arrangement file (message thread). */
    juce::Result saveArrangementToFile (const juce::File& file) const;
    juce::Result loadArrangementFromFile (const juce::File& file);

    //==============================================================================
    /** Stores the rack's session text (message thread; takes the session lock). */
    void setUiSessionState (const juce::String& state);
    /** A copy of the rack's session text. */
    juce::String getUiSessionState() const;

    /** The transport as the last block saw it (any thread). */
    orvale::TransportSnapshot getLatestTransportSnapshot() const noexcept { return transportSnapshots.getLatest(); }
    std::uint64_t getTransportSnapshotVersion() const noexcept { return transportSnapshots.getLatest().version; }

    /** Starts the one orderly shutdown: tells the editor, suspends processing,
        waits up to 1500 ms for the audio callback to leave and stops the engines.
        Later calls do nothing. Any thread. */
    void beginShutdown (orvale::ShutdownReason reason);

    /** Waits until no audio callback is inside processBlock or the timeout (ms,
        negative counts as 0) has passed; true when none was inside at the last
        check. */
    bool waitForProcessBlockDrain (int timeoutMs) const;

    /** Callbacks currently inside processBlock. */
    int getProcessBlocksInFlight() const noexcept { return inFlight.load (std::memory_order_seq_cst); }

    /** Applies the host's transport to the stored tempo, position and playing
        flag (audio thread). */
    void updateTransportInfo (const juce::AudioPlayHead::PositionInfo& info);

    /** Stores the spectrogram quality in the state tree and, on the message
        thread, applies it to the engine. */
    void setSpectrogramQuality (orvale::SpectrogramQuality quality);
    orvale::SpectrogramQuality getSpectrogramQuality() const;

    /** Starts the loudness integration, the loudness range, the programme's
        maximum true peak and the level metrics again (message thread: the
        analysis worker is woken to do it now). Until it has, the published
        readouts show no reading rather than the old or the reset values. */
    void resetLoudnessIntegrators();

    /** Whether a transport stop, a jump back or a start at the top restarts
        the integration (on by default); off, only resetLoudnessIntegrators
        does, so a mix played in several passes is measured as a whole. */
    void setResetOnTransport (bool on) noexcept { resetOnTransport.store (on, std::memory_order_relaxed); }
    bool isResetOnTransport() const noexcept { return resetOnTransport.load (std::memory_order_relaxed); }

    /** The rebuild decision of prepareToPlay without the quality update. */
    void handlePotentialSampleRateChange (double sampleRate, int blockSize);

    void rebuildForNewSampleRate (double sampleRate, int blockSize);
    void rebuildFFTObjects (double sampleRate, int blockSize);
    void prepareSpectrumScratch (int blockSize);

    /** Records one callback's timing when its arguments are valid. */
    void recordProcessBlockTelemetry (std::int64_t startTicks, int numSamples, double sampleRate) noexcept;

    /** True for state XML that can safely become the value-tree state: our
        root type, and valid names throughout. */
    static bool isUsableStateXml (const juce::XmlElement& xml);

    /** Removes the retired "spectrogramEnabled" switches from a state tree. */
    static void removeLegacySpectrogramSwitches (juce::ValueTree tree);

    std::int64_t getTotalSamples() const noexcept { return totalSamples; }
    double getPositionSeconds() const noexcept { return positionSeconds; }
    bool isTransportPlaying() const noexcept { return playing; }

    bool isPrepared() const noexcept { return prepared; }
    double getPreparedSampleRate() const noexcept { return preparedSampleRate; }
    int getPreparedBlockSize() const noexcept { return preparedBlockSize; }

    /** What the window's views read, in one piece (message thread). */
    orvale::EditorFeeds getEditorFeeds() noexcept
    {
        return { &levelFifo, &bandFifo, &stereoTap, &spectrumAnalyser, spectrogramColumns.get(), spectrogramEngine.get(), &lastKnownSampleRate,
                 &loudnessHistory };
    }

    //==============================================================================
    // What the editor, its services and the tools reach. The views get what
    // they read through getEditorFeeds() instead.
    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return apvts; }
    orvale::RealTimeAnalyser& getRealTimeAnalyser() noexcept { return realTimeAnalyser; }
    /** The session's loudness history: recorded whether an editor is open or
        not, kept while the instance lives, never saved with the project. */
    const orvale::LoudnessHistory& getLoudnessHistory() const noexcept { return loudnessHistory; }
    orvale::LevelMetricsEngine& getLevelMetrics() noexcept { return levelMetrics; }
    orvale::LiveMetricsState& getLiveMetrics() noexcept { return liveMetrics; }
    orvale::RealtimeMonitoring& getRealtimeMonitoring() noexcept { return realtimeMonitoring; }
    /** The audio side's UI records; the editor is their one reader. */
    orvale::UiSnapshotRing& getUiSnapshotRing() noexcept { return uiSnapshotRing; }
    orvale::AdvisorService& getAdvisor() noexcept { return advisor; }
    orvale::ProjectState& getProjectState() noexcept { return projectState; }
    orvale::audio::AudioRingBuffer& getAudioRing() noexcept { return audioRing; }
    LevelFifo& getLevelFifo() noexcept { return levelFifo; }
    BandFifo& getBandFifo() noexcept { return bandFifo; }
    StereoTapBuffer& getStereoTap() noexcept { return stereoTap; }
    SimpleSpectrumAnalyser& getSpectrumAnalyser() noexcept { return spectrumAnalyser; }
    /** Null while the processor is shut down. */
    orvale::SpectrogramColumnBuffer* getSpectrogramColumns() noexcept { return spectrogramColumns.get(); }
    orvale::SpectrogramEngine* getSpectrogramEngine() noexcept { return spectrogramEngine.get(); }
    orvale::AnalysisCache& getAnalysisCache() noexcept { return analysisCache; }
    double getLastKnownSampleRate() const noexcept { return lastKnownSampleRate.load (std::memory_order_relaxed); }
    std::int64_t getSamplesSinceTransportReset() const noexcept { return samplesSinceTransportReset.load(); }
    orvale::VantorShutdownController& getShutdownController() noexcept { return shutdownController; }
    const orvale::VantorShutdownController& getShutdownController() const noexcept { return shutdownController; }

private:
    // In construction order: the value tree first, the shutdown controller
    // after everything it stops.
    juce::AudioProcessorValueTreeState apvts;
    orvale::LoudnessHistory loudnessHistory;
    orvale::RealTimeAnalyser realTimeAnalyser;
    orvale::LevelMetricsEngine levelMetrics;
    orvale::LiveMetricsState liveMetrics;
    orvale::RealtimeMonitoring realtimeMonitoring;
    orvale::UiSnapshotRing uiSnapshotRing;
    orvale::AdvisorService advisor;
    orvale::ProjectState projectState;
    orvale::ArrPersistence arrPersistence;
    orvale::audio::AudioRingBuffer audioRing;
    LevelFifo levelFifo;
    BandFifo bandFifo;
    StereoTapBuffer stereoTap;
    SimpleSpectrumAnalyser spectrumAnalyser { true }; // the view's: bass resolved
    std::unique_ptr<orvale::SpectrogramColumnBuffer> spectrogramColumns;
    std::unique_ptr<orvale::SpectrogramEngine> spectrogramEngine;
    orvale::AnalysisCache analysisCache;

    std::atomic<double> lastKnownSampleRate { 44100.0 };
    std::atomic<bool> resetOnTransport { true };
    std::atomic<std::int64_t> samplesSinceTransportReset { 0 };
    orvale::VantorShutdownController shutdownController;
    orvale::diagnostics::LifetimeTracker lifetime { "Processor" };

private:
    void logShutdownMarker (const char* marker, orvale::ShutdownReason reason) const;
    void publishTransportSnapshot (bool hasHostPosition, const juce::AudioPlayHead::PositionInfo* info, double sampleRate) noexcept;
    void feedMonoMix (const juce::AudioBuffer<float>& buffer) noexcept;
    void computeBlockStatistics (const juce::AudioBuffer<float>& buffer) noexcept;
    void applyTransportResets (bool wasPlaying, double previousPosition, bool hostGaveTime) noexcept;
    void publishBlockResults (double sampleRate, int numSamples) noexcept;
    void stopEngines();
    void stopWorkersKeepingEngines();

    std::vector<float> spectrumScratch, spectrogramScratch;
    orvale::SpectrogramQuality spectrogramQuality = orvale::SpectrogramQuality::Standard;

    // Transport, written by the audio thread only.
    double bpm = 120.0;
    double positionSeconds = 0.0;
    double previousPositionSeconds = 0.0;
    double lastBlockSeconds = 0.0; // audio thread
    bool playing = false;

    double preparedSampleRate = 44100.0;
    int preparedBlockSize = 512;
    bool prepared = false;

    std::int64_t totalSamples = 0;
    std::int64_t fallbackFrameCounter = 0;

    bool publishedPlaying = false;
    double publishedPositionSeconds = 0.0;

    // Audio thread: the latest record's true peak, and the sample peaks of
    // the block being processed.
    float recentTruePeak = -120.0f;
    float blockPeakLeftDbfs = -120.0f, blockPeakRightDbfs = -120.0f;

    orvale::TwoSlotExchange<orvale::TransportSnapshot> transportSnapshots;
    std::atomic<std::uint64_t> transportVersion { 0 };

    std::atomic<int> inFlight { 0 };
    bool enginesKept = false;

    juce::CriticalSection sessionLock;
    juce::String uiSessionState;

    // Low, mid and high band of the mid signal (the fourth lane is unused),
    // and the chunk they are computed in: mid, the three bands, the unused.
    orvale::BiquadBank bandFilters;
    juce::AudioBuffer<float> bandScratch;
    juce::int64 silentSamplesInARow = 0; // audio thread: digital silence in a row, for the band filters

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvaleAudioProcessor)
};
