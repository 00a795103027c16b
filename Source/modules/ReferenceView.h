#pragma once

#include "core/UiSnapshot.h"
#include "metering/PlatformTargets.h"
#include "modules/DeliveryStandardsPanel.h"
#include "ui/CachedLayer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

namespace orvale
{

/** The reference module: a "Track Snapshot" of the loudness readouts, the
    chosen delivery standard's verdict beside a "Targets Report" of what ten
    streaming platforms and reference targets would do to the track's level.
    Reports integrated loudness only after 8 s of playback with a valid
    reading; the playback clock starts again whenever the processor restarts
    its integration. Message thread only. */
class ReferenceView : public juce::Component
{
public:
    /** Six cells of one prepared row. */
    struct Row
    {
        juce::String platform, target, change, postNormTruePeak, status, warning;
    };

    /** The scrolled table of prepared rows. */
    class TargetsRowsContent : public juce::Component
    {
    public:
        void paint (juce::Graphics& g) override;

        std::vector<Row> rows;
        CachedLayer layer;
        int platformW = 0, targetW = 0, changeW = 0, truePeakW = 0, statusW = 0;
        int rowHeight = 28;
        bool showTruePeak = false;

    private:
        void paintRows (juce::Graphics& g) const;
    };

    static constexpr double maximumPlayedSeconds = 600.0;

    ReferenceView();
    ~ReferenceView() override;

    /** Takes every UI snapshot the rack forwards. */
    void setSnapshot (const UiSnapshot& snapshot);

    void updateTargetsTableLayout();
    void resized() override;
    void paint (juce::Graphics& g) override;

    // What the view holds, for tests and the rack's preview.
    double getPlayedSeconds() const noexcept { return playedSeconds; }
    /** The loudness measurement was restarted: the measured time and the
        programme's true peak start again. */
    void resetMeasurement();

    /** "Export report…" in the footer. */
    std::function<void()> onExportReport;
    juce::TextButton& getExportButton() noexcept { return exportButton; }
    /** Off: a transport stop or jump no longer restarts the measured time
        (the processor keeps integrating across them too). */
    void setRestartsWithTransport (bool on) noexcept { restartsWithTransport = on; }
    bool hasValidEstimate() const noexcept { return validEstimate; }
    bool hasTruePeak() const noexcept { return hasTruePeakValue; }
    /** The track's true peak since the playback clock last started. */
    float getTrackTruePeak() const noexcept { return trackTruePeak; }
    const std::vector<Row>& getRows() const noexcept { return content.rows; }
    const MeteringSnapshot& getMetering() const noexcept { return metering; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    DeliveryStandardsPanel& getStandardsPanel() noexcept { return standards; }
    const DeliveryStandardsPanel& getStandardsPanel() const noexcept { return standards; }
    /** The readings a verdict judges, as this view has them now. */
    DeliveryStandards::Readings getReadings() const;

private:
    struct Tile
    {
        const char* caption;
        juce::String value;
        const char* unit;
    };

    juce::Rectangle<int> tileBounds (size_t index, size_t count) const;
    void paintStaticParts (juce::Graphics& g, const std::vector<Tile>& tiles) const;

    MeteringSnapshot metering;
    double lastTimeSeconds = -1.0;
    double playedSeconds = 0.0;
    std::uint64_t tableKey = 0;
    bool hasTableKey = false;
    juce::TextButton exportButton { juce::String::fromUTF8 ("Export report\xe2\x80\xa6") };
    bool restartsWithTransport = true;
    bool validEstimate = false;
    float trackTruePeak = -120.0f;
    bool hasTruePeakValue = false;
    bool lastPlaying = false;

    juce::Viewport viewport;
    TargetsRowsContent content;
    DeliveryStandardsPanel standards;
    juce::Rectangle<int> snapshotCard, reportCard, footer, reportTitle, messageLine, columnHeader;
    CachedLayer staticLayer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReferenceView)
};

} // namespace orvale
