#pragma once

#include "metering/DeliveryStandards.h"
#include "rack/MetersSidePanel.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

namespace orvale
{

/** The rack's session document (enabled modules, tile places, the expanded
    module, the main view, the target, the delivery standard, the dock width
    and the side panel) as
    text: JSON kept in the plug-in state and the preferences. Parsing reads
    text from outside: every number is clamped, and anything malformed, too
    large or of a newer version is refused whole. Any thread. */
struct RackSessionCodec
{
    struct Session
    {
        std::uint8_t enabledMask = 0;
        /** The stored tile cells (see RackLayoutSolver). */
        juce::String layout;
        /** -1 when nothing is expanded. */
        int expandedModuleId = -1;
        int expandedOrigin = 0;
        bool reference = false;
        int targetPresetIndex = 0;
        int rightDockWidthPx = 360;
        MetersSidePanel::State sidePanel;
        /** The delivery standard chosen in the targets view ("" for none)
            and the user's own one. */
        juce::String deliveryStandard;
        DeliveryStandards::Custom customStandard;
    };

    static constexpr int version = 4;
    static constexpr int maxTextLength = 64 * 1024;

    static juce::String serialise (const Session& session);

    /** The document's session, each field it leaves out taken from
        `current`; nothing when the document is refused. */
    static std::optional<Session> parse (const juce::String& text, const Session& current);
};

} // namespace orvale
