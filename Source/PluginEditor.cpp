#include "PluginEditor.h"
#include "PluginProcessor.h"

namespace
{
// The Pro Dark theme's background, the default theme's editor fill.
const juce::Colour editorBackground { 0xff0f1318 };
}

OrvaleAudioProcessorEditor::OrvaleAudioProcessorEditor (OrvaleAudioProcessor& p)
    : juce::AudioProcessorEditor (p)
{
    setOpaque (true);
    setSize (baseWidth, baseHeight);
}

OrvaleAudioProcessorEditor::~OrvaleAudioProcessorEditor() = default;

void OrvaleAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (editorBackground);
}

void OrvaleAudioProcessorEditor::notifyHostShutdown()
{
    hostShutdownNoticed = true;
}
