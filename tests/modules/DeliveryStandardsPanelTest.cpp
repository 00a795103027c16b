// The targets view's delivery-standard section as a user meets it: a
// programme played through the processor, a standard chosen with a click on
// its row, the verdict read off, the user's own standard typed in.

#include "modules/ReferenceView.h"
#include "support/MouseEvents.h"
#include "support/Screenshots.h"
#include "support/ViewHarness.h"

#include <gtest/gtest.h>

using orvale::DeliveryStandards;
using orvale::DeliveryStandardsPanel;
using orvale::ReferenceView;
using Outcome = DeliveryStandards::Outcome;
using vantor::test::Programme;
using vantor::test::ViewHarness;

namespace
{
int indexOf (const juce::String& id)
{
    for (int i = 0; i < DeliveryStandardsPanel::getNumChoices(); ++i)
        if (DeliveryStandardsPanel::choiceIdAt (i) == id)
            return i;

    ADD_FAILURE() << id;
    return 0;
}

void clickRow (DeliveryStandardsPanel& panel, const juce::String& id)
{
    vantor::test::MouseDriver mouse (panel);
    const auto centre = panel.getChoiceBounds (indexOf (id)).getCentre().toFloat();
    ASSERT_FALSE (panel.getChoiceBounds (indexOf (id)).isEmpty()) << id;
    mouse.press (panel, centre);
    mouse.release (panel, centre, false);
}
} // namespace

TEST (DeliveryStandardsPanel, AClickedStandardJudgesThePlayedProgramme)
{
    ViewHarness harness;
    ReferenceView view;
    view.setSize (1100, 700);
    auto& panel = view.getStandardsPanel();
    int changes = 0;
    panel.onChoiceChanged = [&] { ++changes; };

    harness.play (Programme::sineAtMinus23(), 12.0, [&] (const orvale::UiSnapshot& s) { view.setSnapshot (s); });

    // Nothing chosen: nothing judged.
    EXPECT_FALSE (panel.getVerdict().has_value());

    clickRow (panel, "ebu-r128");
    EXPECT_EQ (panel.getChoice(), "ebu-r128");
    EXPECT_EQ (changes, 1);
    ASSERT_TRUE (panel.getVerdict().has_value());
    EXPECT_EQ (panel.getVerdict()->overall, Outcome::pass);
    EXPECT_EQ (panel.getVerdict()->lines[0].valueText, "-23.0 LUFS");
    EXPECT_EQ (panel.getVerdict()->lines[1].valueText, "-23.0 dBTP");

    vantor::test::saveScreenshot (ViewHarness::paint (view, 1100, 700, orvale::Theme::ProDark), "test-targets-ebu-r128");

    clickRow (panel, "podcast");
    EXPECT_EQ (panel.getVerdict()->overall, Outcome::fail);
    EXPECT_EQ (panel.getVerdict()->lines[0].outcome, Outcome::fail);

    clickRow (panel, "");
    EXPECT_FALSE (panel.getVerdict().has_value());
    EXPECT_EQ (changes, 3);
}

TEST (DeliveryStandardsPanel, TheIntegratedCriterionWaitsForTheEstimateWhilePeaksAreJudgedAtOnce)
{
    ViewHarness harness;
    ReferenceView view;
    view.setSize (700, 800); // narrow: the section sits above the report
    auto& panel = view.getStandardsPanel();
    clickRow (panel, "atsc-a85");

    harness.play (Programme::loudMaster(), 3.0, [&] (const orvale::UiSnapshot& s) { view.setSnapshot (s); });

    ASSERT_TRUE (panel.getVerdict().has_value());
    EXPECT_EQ (panel.getVerdict()->lines[0].outcome, Outcome::waiting);
    // A loud master's peaks are above -2 dBTP from the first second.
    EXPECT_EQ (panel.getVerdict()->lines[1].outcome, Outcome::fail);
    EXPECT_EQ (panel.getVerdict()->overall, Outcome::fail);
    EXPECT_LT (panel.getBottom(), view.getHeight());
}

TEST (DeliveryStandardsPanel, WhereTheListDoesNotFitTheVerdictKeepsItsRoom)
{
    DeliveryStandardsPanel panel;
    panel.setChoice ("podcast", {});

    panel.setSize (480, 420);
    EXPECT_FALSE (panel.isCompact());
    EXPECT_FALSE (panel.getChoiceBounds (DeliveryStandardsPanel::getNumChoices() - 1).isEmpty());

    // The first opening's size gives the section about 100 px: one row
    // opens the choices, and the verdict's lines still fit below it.
    panel.setSize (480, 130);
    EXPECT_TRUE (panel.isCompact());
    EXPECT_TRUE (panel.getChoiceBounds (0).isEmpty());
    EXPECT_FALSE (panel.getCompactChooserBounds().isEmpty());
    const auto image = ViewHarness::paint (panel, 480, 130, orvale::Theme::ProDark);
    vantor::test::saveScreenshot (image, "test-standards-compact");
    EXPECT_LE (panel.getCompactChooserBounds().getBottom() + 2 * 19, panel.getHeight());
}

TEST (DeliveryStandardsPanel, TheUsersOwnStandardIsTypedInAndKeptWithinBounds)
{
    ViewHarness harness;
    ReferenceView view;
    view.setSize (1100, 700);
    auto& panel = view.getStandardsPanel();
    harness.play (Programme::sineAtMinus23(), 12.0, [&] (const orvale::UiSnapshot& s) { view.setSnapshot (s); });

    ASSERT_EQ (panel.getCustomField (0), nullptr);
    clickRow (panel, "custom");
    ASSERT_NE (panel.getCustomField (0), nullptr);
    auto& target = *panel.getCustomField (0);
    ASSERT_TRUE (target.isVisible());
    EXPECT_GT (target.getWidth(), 20);

    // -20 ±2 misses a -23 LUFS programme; -22 ±1 takes it.
    target.setText ("-20", true);
    target.onReturnKey();
    EXPECT_EQ (panel.getVerdict()->overall, Outcome::fail);
    panel.getCustomField (1)->setText ("1", true);
    target.setText ("-22", true);
    target.onReturnKey();
    EXPECT_DOUBLE_EQ (panel.getCustom().targetLufs, -22.0);
    EXPECT_EQ (panel.getVerdict()->overall, Outcome::pass);

    // A short-term limit adds a criterion; emptying the field removes it.
    auto& shortTerm = *panel.getCustomField (3);
    shortTerm.setText ("-24", true);
    shortTerm.onReturnKey();
    EXPECT_EQ (panel.getVerdict()->lines.size(), 3u);
    EXPECT_EQ (panel.getVerdict()->overall, Outcome::fail);
    shortTerm.setText ("", true);
    shortTerm.onReturnKey();
    EXPECT_EQ (panel.getVerdict()->lines.size(), 2u);

    // Out of range is brought into range and shown so.
    panel.getCustomField (1)->setText ("99", true);
    panel.getCustomField (1)->onReturnKey();
    EXPECT_DOUBLE_EQ (panel.getCustom().toleranceLu, 10.0);
    EXPECT_EQ (panel.getCustomField (1)->getText(), "10.0");

    // Another standard takes the fields away (and their pointer polling).
    clickRow (panel, "podcast");
    EXPECT_EQ (panel.getCustomField (0), nullptr);
}
