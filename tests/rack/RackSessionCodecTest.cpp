/*
 * Tests RackSessionCodec's JSON round trip of a rack session. parse fills the fields the text
 * leaves out from a current session, but the view and the expansion come only from the text.
 * Delivery-standard values from the text are clamped or dropped, and the other fields must survive
 * unchanged. everyFieldSet gives each field a value, and expectSame compares two sessions field by
 * field.
 */
#include "rack/RackSessionCodec.h"

#include <gtest/gtest.h>

#include <cmath>

using orvale::MetersSidePanel;
using orvale::RackSessionCodec;

namespace
{
// Every field gets a value here, so expectSame reports any field the round trip changes.
RackSessionCodec::Session everyFieldSet()
{
    RackSessionCodec::Session s;
    s.enabledMask = 0x4B;
    s.layout = "1,2,0;3,0,1";
    s.expandedModuleId = 3;
    s.expandedOrigin = 2;
    s.targetPresetIndex = 4;
    s.rightDockWidthPx = 512;
    s.sidePanel.isOpen = false;
    s.sidePanel.isCollapsed = true;
    s.sidePanel.widthPreset = MetersSidePanel::WidthPreset::Wide;
    s.sidePanel.widthPx = 260;
    s.sidePanel.mode = MetersSidePanel::SidePanelMetersView::Detailed;
    s.sidePanel.widgetOrder = "meters.main";
    s.deliveryStandard = "ebu-r128-s1";
    s.customStandard = { -18.0, 1.5, -2.0, -12.0 };
    return s;
}

void expectSame (const RackSessionCodec::Session& a, const RackSessionCodec::Session& b)
{
    EXPECT_EQ (a.enabledMask, b.enabledMask);
    EXPECT_EQ (a.layout, b.layout);
    EXPECT_EQ (a.expandedModuleId, b.expandedModuleId);
    EXPECT_EQ (a.expandedOrigin, b.expandedOrigin);
    EXPECT_EQ (a.reference, b.reference);
    EXPECT_EQ (a.targetPresetIndex, b.targetPresetIndex);
    EXPECT_EQ (a.rightDockWidthPx, b.rightDockWidthPx);
    // The side panel and the custom standard are compared whole through their == operators.
    EXPECT_TRUE (a.sidePanel == b.sidePanel);
    EXPECT_EQ (a.deliveryStandard, b.deliveryStandard);
    EXPECT_TRUE (a.customStandard == b.customStandard);
}
} // namespace

TEST (RackSessionCodec, EveryFieldRoundTripsWhateverTheCurrentSession)
{
    const auto stored = everyFieldSet();
    const auto text = RackSessionCodec::serialise (stored);
    // Either JSON spacing is accepted, since only the value written for activeView matters.
    EXPECT_TRUE (text.contains ("\"activeView\": \"expanded\"") || text.contains ("\"activeView\":\"expanded\"")) << text;

    // The text is parsed over an empty Session, so every field has to come from the text itself.
    const auto parsed = RackSessionCodec::parse (text, RackSessionCodec::Session {});
    ASSERT_TRUE (parsed.has_value());
    expectSame (*parsed, stored);
    // Serialising the parsed session must reproduce the same text, character for character.
    EXPECT_EQ (RackSessionCodec::serialise (*parsed), text);

    auto reference = stored;
    reference.reference = true;
    // The reference flag in the text wins over the current session, even though that session has
    // reference false.
    const auto again = RackSessionCodec::parse (RackSessionCodec::serialise (reference), stored);
    ASSERT_TRUE (again.has_value());
    EXPECT_TRUE (again->reference);
}

TEST (RackSessionCodec, FieldsLeftOutAreTheCurrentOnes)
{
    const auto current = everyFieldSet();
    // The text gives only the mask and one side-panel flag, and every other field falls back to
    // current.
    const auto parsed = RackSessionCodec::parse ("{\"enabledMask\":7,\"sidePanel\":{\"isOpen\":true}}", current);
    ASSERT_TRUE (parsed.has_value());

    EXPECT_EQ (parsed->enabledMask, 7);
    EXPECT_TRUE (parsed->sidePanel.isOpen);
    EXPECT_EQ (parsed->sidePanel.isCollapsed, current.sidePanel.isCollapsed);
    EXPECT_EQ (parsed->sidePanel.mode, current.sidePanel.mode);
    EXPECT_EQ (parsed->sidePanel.widgetOrder, current.sidePanel.widgetOrder);
    // A side panel without a width takes its preset's.
    EXPECT_EQ (parsed->sidePanel.widthPx, MetersSidePanel::widthForPreset (current.sidePanel.widthPreset));
    EXPECT_EQ (parsed->rightDockWidthPx, current.rightDockWidthPx);
    EXPECT_EQ (parsed->targetPresetIndex, current.targetPresetIndex);
    // What the document says of the view and the expansion is all there is.
    EXPECT_EQ (parsed->expandedModuleId, -1);
    // An expandedModuleId of -1 means no expansion, and an empty layout means no stored cells.
    EXPECT_TRUE (parsed->layout.isEmpty());
    EXPECT_FALSE (parsed->reference);
}

TEST (RackSessionCodec, TheDeliveryStandardIsReadAsCarefullyAsTheRest)
{
    const RackSessionCodec::Session current;

    // A standard this version does not know, and custom numbers out of any
    // sane range, from a document written elsewhere.
    const auto parsed = RackSessionCodec::parse (R"({"enabledMask": 5, "deliveryStandard": "ebu-r999",
        "customStandard": {"targetLufs": -400, "toleranceLu": "wide", "truePeakCeilingDbtp": 9}})", current);
    ASSERT_TRUE (parsed.has_value());
    // The unknown standard name becomes an empty string.
    EXPECT_EQ (parsed->deliveryStandard, "");
    // A target of -400 is clamped to -60, a non-numeric tolerance becomes 1.0, a ceiling of 9 is
    // clamped to 3.0, and the absent short-term limit is NaN.
    EXPECT_DOUBLE_EQ (parsed->customStandard.targetLufs, -60.0);
    EXPECT_DOUBLE_EQ (parsed->customStandard.toleranceLu, 1.0);
    EXPECT_DOUBLE_EQ (parsed->customStandard.truePeakCeilingDbtp, 3.0);
    EXPECT_TRUE (std::isnan (parsed->customStandard.maxShortTermLufs));

    // A custom standard without a short-term limit stays without one.
    auto s = current;
    s.deliveryStandard = "custom";
    const auto back = RackSessionCodec::parse (RackSessionCodec::serialise (s), {});
    ASSERT_TRUE (back.has_value());
    EXPECT_EQ (back->deliveryStandard, "custom");
    // NaN stands for "no limit" and must survive serialisation and parsing.
    EXPECT_TRUE (std::isnan (back->customStandard.maxShortTermLufs));
}
