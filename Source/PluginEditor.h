#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ui/OrvaleLookAndFeel.h"

class OrvaleAudioProcessor;

/** The plug-in's editor window. */
class OrvaleAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int baseWidth = 840;
    static constexpr int baseHeight = 540;

    explicit OrvaleAudioProcessorEditor (OrvaleAudioProcessor&);
    ~OrvaleAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;

    /** Called on the message thread when the processor begins its shutdown;
        from then on the editor no longer touches the processor. */
    void notifyHostShutdown();
    bool hasHostShutdownNotice() const noexcept { return hostShutdownNoticed; }

private:
    orvale::OrvaleLookAndFeel lookAndFeel;
    bool hostShutdownNoticed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvaleAudioProcessorEditor)
};
