#include "PluginEditor.h"
#include "PluginProcessor.h"

OrvaleAudioProcessorEditor::OrvaleAudioProcessorEditor (OrvaleAudioProcessor& p)
    : juce::AudioProcessorEditor (p)
{
    setLookAndFeel (&lookAndFeel);
    setOpaque (true);
    setSize (baseWidth, baseHeight);
}

OrvaleAudioProcessorEditor::~OrvaleAudioProcessorEditor()
{
    setLookAndFeel (nullptr);
}

void OrvaleAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (orvale::ThemeManager::instance().getTokens().background);
}

void OrvaleAudioProcessorEditor::notifyHostShutdown()
{
    hostShutdownNoticed = true;
}
