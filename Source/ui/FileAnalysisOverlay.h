#pragma once

#include "arrangement/AnalysisResult.h"
#include "metering/DeliveryStandards.h"
#include "ui/ModalCard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

namespace orvale
{

/** The card that shows a whole file's measurement over the editor: its
    progress while the offline analyser runs, then integrated loudness,
    loudness range, true and sample peak, duration, the programme's maxima,
    PLR and PSR, the chosen delivery standard's verdict and what each
    streaming platform's normalisation does to it (the targets view's rules),
    or why the file could not be measured. Escape, a click beside the card and Close
    dismiss it; dismissing a running analysis cancels it. Message thread only. */
class FileAnalysisOverlay : public ModalCard
{
public:
    enum class State
    {
        Hidden,
        Analysing,
        Result,
        Failed
    };

    struct TargetRow
    {
        juce::String platform, change, truePeakAfter;
        bool overCeiling = false;
    };

    FileAnalysisOverlay();

    /** Dismissed (Close, Escape, a click beside the card); while analysing
        the owner cancels the analysis. */
    std::function<void (bool wasAnalysing)> onDismissed;
    /** "Analyse file…": the owner asks for a file. */
    std::function<void()> onChooseFile;

    void showAnalysing (const juce::String& fileName);
    void setProgress (float proportion);
    void showResult (const juce::String& fileName, const AnalysisResult& result, bool fromCache);
    void showFailure (const juce::String& fileName, const juce::String& reason);
    void dismiss() override;

    State getState() const noexcept { return state; }
    float getProgress() const noexcept { return progress; }
    const juce::String& getFileName() const noexcept { return fileName; }
    const juce::String& getFailureText() const noexcept { return failure; }
    bool isFromCache() const noexcept { return fromCache; }
    const AnalysisResult& getResult() const noexcept { return result; }
    /** The five figures as the card prints them: integrated, range, true
        peak, sample peak, duration. */
    juce::StringArray getFigureTexts() const;
    const std::vector<TargetRow>& getTargetRows() const noexcept { return targetRows; }
    /** The four statistics as the card prints them: maximum short-term and
        momentary loudness, PLR, PSR. */
    juce::StringArray getStatisticTexts() const;

    /** The delivery standard a result is judged against (none: no verdict). */
    void setStandard (std::optional<DeliveryStandards::Standard> standard);
    /** The shown result's verdict, when a standard is chosen. */
    const std::optional<DeliveryStandards::Verdict>& getVerdict() const noexcept { return verdict; }
    /** Every platform's row for a measurement, as the card shows it. */
    static std::vector<TargetRow> targetRowsFor (const AnalysisResult& result);
    static juce::String formatDuration (double seconds);

    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    juce::TextButton& getChooseButton() noexcept { return chooseButton; }
    /** Progress and failures need a few lines; a result its table. */
    static juce::Rectangle<int> cardBoundsFor (int width, int height, bool forResult);

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::Rectangle<int> cardArea (int width, int height) const override { return cardBoundsFor (width, height, state == State::Result); }
    void open (State newState);
    void paintFigures (juce::Graphics& g, juce::Rectangle<int> area) const;
    void paintTargets (juce::Graphics& g, juce::Rectangle<int> area) const;
    void paintVerdict (juce::Graphics& g, juce::Rectangle<int> area) const;
    static void paintCells (juce::Graphics& g, juce::Rectangle<int> area, const char* const* captions, const juce::StringArray& texts);

    State state = State::Hidden;
    juce::String fileName, failure;
    float progress = 0.0f;
    bool fromCache = false;
    AnalysisResult result;
    std::vector<TargetRow> targetRows;
    std::optional<DeliveryStandards::Standard> standard;
    std::optional<DeliveryStandards::Verdict> verdict;
    juce::TextButton chooseButton { juce::String::fromUTF8 ("Analyse file\xe2\x80\xa6") }, closeButton { "Close" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileAnalysisOverlay)
};

} // namespace orvale
