#include "PluginProcessor.h"
#include "PluginEditor.h"

#include "core/DebugLog.h"
#include "core/SafeJson.h"

#include <cmath>

namespace
{
constexpr double minSampleRate = 8000.0;
constexpr double maxSampleRate = 192000.0;

/** Keeps the in-flight count right on every way out of processBlock. */
struct InFlightScope
{
    explicit InFlightScope (std::atomic<int>& c) noexcept : counter (c) { counter.fetch_add (1, std::memory_order_acq_rel); }
    ~InFlightScope() { counter.fetch_sub (1, std::memory_order_acq_rel); }
    std::atomic<int>& counter;
};
} // namespace

OrvaleAudioProcessor::OrvaleAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMETERS", {})
{
    orvale::DebugLog::get().initialise();
}

OrvaleAudioProcessor::~OrvaleAudioProcessor()
{
    beginShutdown (orvale::ShutdownReason::ProcessorDestroyed);
}

//==============================================================================
bool OrvaleAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    return ! in.isDisabled() && ! out.isDisabled()
           && in == out
           && out == juce::AudioChannelSet::stereo();
}

void OrvaleAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    if (shutdownController.isShuttingDown())
        return;

    const double rate = sampleRate > 0.0 ? sampleRate : (preparedSampleRate > 0.0 ? preparedSampleRate : 44100.0);

    const int block = maximumBlockSize > 0 ? maximumBlockSize : preparedBlockSize;

    const bool unchanged = prepared
                           && std::abs (rate - preparedSampleRate) <= 2.220446049250313e-16
                           && block == preparedBlockSize;

    if (! unchanged)
        rebuildForNewSampleRate (rate, juce::jmax (1, block));
}

void OrvaleAudioProcessor::rebuildForNewSampleRate (double sampleRate, int maximumBlockSize)
{
    double rate = sampleRate > 0.0 ? sampleRate : (preparedSampleRate > 0.0 ? preparedSampleRate : 44100.0);
    rate = juce::jlimit (minSampleRate, maxSampleRate, rate);

    preparedSampleRate = rate;
    preparedBlockSize = juce::jmax (1, maximumBlockSize);
    prepared = true;
    positionSeconds = 0.0;
    previousPositionSeconds = 0.0;
    playing = false;

    levelFifo.reset();
    bandFifo.reset();

    totalSamples = 0;
    fallbackFrameCounter = 0;
    samplesSinceTransportReset.store (0);
    lastKnownSampleRate.store (rate);
    publishedPositionSeconds = 0.0;
    publishedPlaying = false;
}

void OrvaleAudioProcessor::releaseResources()
{
}

//==============================================================================
void OrvaleAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const InFlightScope inFlightScope (inFlight);

    const double reportedRate = getSampleRate();
    const double r0 = reportedRate > 0.0 ? reportedRate : lastKnownSampleRate.load (std::memory_order_relaxed);

    if (shutdownController.isShuttingDown())
        return;

    juce::ScopedNoDenormals noDenormals;
    midi.clear();

    for (int ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        if (ch < buffer.getNumChannels() && ! buffer.hasBeenCleared())
            buffer.clear (ch, 0, buffer.getNumSamples());

    const double rate = r0 > 0.0 ? r0 : (preparedSampleRate > 0.0 ? preparedSampleRate : lastKnownSampleRate.load());
    lastKnownSampleRate.store (rate, std::memory_order_relaxed);

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();

    if (numChannels == 0 || numSamples == 0 || ! prepared)
        return;

    juce::Optional<juce::AudioPlayHead::PositionInfo> position;

    if (auto* head = getPlayHead())
        position = head->getPosition();

    if (position.hasValue())
    {
        updateTransportInfo (*position);

        if (auto seconds = position->getTimeInSeconds())
            publishedPositionSeconds = *seconds;
        else if (auto samples = position->getTimeInSamples(); samples.hasValue() && rate > 0.0)
            publishedPositionSeconds = (double) *samples / rate;
        else
            publishedPositionSeconds = positionSeconds;

        if (! std::isfinite (publishedPositionSeconds))
            publishedPositionSeconds = positionSeconds;

        publishedPlaying = playing;
    }
    else
    {
        publishedPositionSeconds = positionSeconds;
        publishedPlaying = playing;
    }

    publishTransportSnapshot (position.hasValue(), position.hasValue() ? &*position : nullptr, rate);

    previousPositionSeconds = positionSeconds;
    totalSamples += numSamples;
}

void OrvaleAudioProcessor::updateTransportInfo (const juce::AudioPlayHead::PositionInfo& info)
{
    if (auto tempo = info.getBpm())
        bpm = *tempo;

    if (auto seconds = info.getTimeInSeconds(); seconds.hasValue() && std::isfinite (*seconds))
    {
        positionSeconds = *seconds;
    }
    else if (auto samples = info.getTimeInSamples(); samples.hasValue())
    {
        // Some hosts report time only in samples; without this the stored
        // position would sit at 0 s forever.
        const double rate = lastKnownSampleRate.load (std::memory_order_relaxed);

        if (rate > 0.0)
            positionSeconds = (double) *samples / rate;
    }

    playing = info.getIsPlaying();
}

void OrvaleAudioProcessor::publishTransportSnapshot (bool hasHostPosition,
                                                     const juce::AudioPlayHead::PositionInfo* info,
                                                     double sampleRate) noexcept
{
    orvale::TransportSnapshot s;
    s.version = transportVersion.fetch_add (1, std::memory_order_acq_rel) + 1;
    s.hasHostPosition = hasHostPosition;
    s.sampleRate = sampleRate;

    if (hasHostPosition && info != nullptr)
    {
        s.timeSeconds = info->getTimeInSeconds().orFallback (0.0);
        s.timeSamples = info->getTimeInSamples().orFallback (-1);
        s.ppqPosition = info->getPpqPosition().orFallback (0.0);
        s.bpm = info->getBpm().orFallback (120.0);
        s.isPlaying = info->getIsPlaying();
        s.isRecording = info->getIsRecording();
        s.isLooping = info->getIsLooping();
    }
    else
    {
        s.timeSeconds = positionSeconds;
        s.timeSamples = -1;
        s.ppqPosition = bpm > 0.0 ? positionSeconds * bpm / 60.0 : 0.0;
        s.bpm = bpm;
        s.isPlaying = playing;
    }

    transportSnapshots.publish (s);
}

//==============================================================================
void OrvaleAudioProcessor::setUiSessionState (const juce::String& state)
{
    const juce::ScopedLock sl (sessionLock);
    uiSessionState = state;
}

juce::String OrvaleAudioProcessor::getUiSessionState() const
{
    const juce::ScopedLock sl (sessionLock);
    return uiSessionState;
}

void OrvaleAudioProcessor::beginShutdown (orvale::ShutdownReason reason)
{
    if (! shutdownController.beginShutdown (reason))
        return;

    logShutdownMarker ("processor.begin", reason);

    if (auto* editor = getActiveEditor())
    {
        juce::Component::SafePointer<juce::AudioProcessorEditor> weakEditor (editor);

        auto notify = [weakEditor]
        {
            if (auto* ours = dynamic_cast<OrvaleAudioProcessorEditor*> (weakEditor.getComponent()))
                ours->notifyHostShutdown();
        };

        if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
        {
            if (mm->isThisTheMessageThread())
                notify();
            else
                juce::MessageManager::callAsync (std::move (notify));
        }
    }

    suspendProcessing (true);
    waitForProcessBlockDrain (shutdownDrainTimeoutMs);

    {
        const juce::ScopedLock sl (sessionLock);
        uiSessionState.clear();
    }

    logShutdownMarker ("processor.end", reason);
    orvale::DebugLog::get().shutdownSafe();
}

void OrvaleAudioProcessor::logShutdownMarker (const char* marker, orvale::ShutdownReason reason) const
{
    orvale::DebugLog::get().logf ("Shutdown", "%s id=%d reason=%s", marker, lifetime.getId(),
                                  orvale::diagnostics::shutdownReasonToString (reason).toRawUTF8());
}

bool OrvaleAudioProcessor::waitForProcessBlockDrain (int timeoutMs) const
{
    const auto start = juce::Time::getMillisecondCounter();
    const auto limit = (juce::uint32) juce::jmax (0, timeoutMs);

    while (inFlight.load (std::memory_order_acquire) != 0)
    {
        if (juce::Time::getMillisecondCounter() - start >= limit)
            break;

        juce::Thread::sleep (1);
    }

    return inFlight.load (std::memory_order_acquire) == 0;
}

//==============================================================================
juce::AudioProcessorEditor* OrvaleAudioProcessor::createEditor()
{
    return new OrvaleAudioProcessorEditor (*this);
}

void OrvaleAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto* root = new juce::DynamicObject();

    juce::String apvtsXml;

    if (auto xml = apvts.copyState().createXml())
        apvtsXml = xml->toString();

    root->setProperty ("apvts", apvtsXml);
    root->setProperty ("ui_session_v1", getUiSessionState());

    const auto text = juce::JSON::toString (juce::var (root), false, 15);
    juce::MemoryOutputStream out (destData, true);
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

void OrvaleAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 1)
        return;

    const auto text = juce::String::fromUTF8 (static_cast<const char*> (data), sizeInBytes);
    juce::var parsed;

    if (orvale::SafeJson::parse (text, parsed).wasOk() && parsed.isObject())
    {
        const auto apvtsText = parsed.getProperty ("apvts", {}).toString();

        if (apvtsText.isNotEmpty())
            if (auto xml = juce::parseXML (apvtsText))
                apvts.replaceState (juce::ValueTree::fromXml (*xml));

        setUiSessionState (parsed.getProperty ("ui_session_v1", {}).toString());
    }
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OrvaleAudioProcessor();
}
