#include "UiTestSupport.h"
#include "ui/measure/GatingView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
constexpr double gateTestRate = 48000.0;
constexpr int gateTestTimeZero = 480;         // 10 ms of pre-roll
constexpr int gateTestPeak = gateTestTimeZero + 48; // the direct sound 1 ms after time zero
constexpr int gateTestReflectionDelay = 240;  // 5 ms after it, at half its amplitude

/** A unit impulse for the direct sound and one reflection 5 ms later, a quarter second long. */
std::shared_ptr<const ImpulseResponseAnalysis> directSoundAndReflection()
{
    auto analysis = std::make_shared<ImpulseResponseAnalysis>();
    analysis->sampleRate = gateTestRate;
    analysis->impulseResponse.assign ((size_t) (gateTestRate / 4.0), 0.0f);
    analysis->impulseResponse[(size_t) gateTestPeak] = 1.0f;
    analysis->impulseResponse[(size_t) (gateTestPeak + gateTestReflectionDelay)] = 0.5f;
    analysis->timeZeroIndex = gateTestTimeZero;
    analysis->validBand = { 20.0, 20000.0 };
    return analysis;
}

/** The view at the size that the measurement window gives it at its smallest, in a window of
    its own, with a mouse that acts through the window's peer as the platform's events do. */
class GateWindow
{
public:
    GateWindow()
    {
        view.setSize (416, 612);
        view.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        view.setVisible (true);
        view.show (shownResponse, 6);
    }

    ~GateWindow() { view.removeFromDesktop(); }

    template <typename Widget>
    Widget& find (const juce::String& id)
    {
        if (auto* widget = dynamic_cast<Widget*> (ComponentUnderTest::findDescendant (view, id)))
            return *widget;

        throw std::runtime_error ("no widget of that kind with ID " + id.toStdString());
    }

    GateEditor& editor() { return find<GateEditor> ("gateEditor"); }
    juce::Slider& rightLength() { return find<juce::Slider> ("gateRightLength"); }
    juce::String validText() { return find<juce::Label> ("gateValidLabel").getText(); }

    /** Until the newest gate's figures are shown and their picture is on screen. */
    bool waitUntilShown() { return pumpUntil ([this] { return view.isUpToDate() && view.shownAnalysis().has_value(); }, 10000); }

    /** Types text into the slider's box and presses Return. */
    void type (juce::Slider& slider, const juce::String& text)
    {
        for (auto* child : slider.getChildren())
            if (auto* box = dynamic_cast<juce::Label*> (child))
                box->setText (text, juce::sendNotificationSync);
    }

    void drag (juce::Point<float> from, juce::Point<float> to)
    {
        send (from, {});
        send (from, juce::ModifierKeys::leftButtonModifier);

        for (int step = 1; step <= 8; ++step)
            send (from + (to - from) * ((float) step / 8.0f), juce::ModifierKeys::leftButtonModifier);

        send (to, {});
    }

    /** Where an edge lies in the window, half-way up the editor. */
    juce::Point<float> edgeInWindow (bool rightEdge)
    {
        auto& gateEditor = editor();
        return view.getLocalPoint (&gateEditor, juce::Point<float> (*gateEditor.edgeX (rightEdge), (float) gateEditor.getHeight() / 2.0f));
    }

    const std::shared_ptr<const ImpulseResponseAnalysis> shownResponse = directSoundAndReflection();
    GatingView view;

private:
    void send (juce::Point<float> at, juce::ModifierKeys mods)
    {
        juce::ModifierKeys::currentModifiers = mods;
        view.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods, juce::MouseInputSource::defaultPressure,
                                          juce::MouseInputSource::defaultOrientation, time += 20);
    }

    juce::int64 time = juce::Time::currentTimeMillis();
};

double rightMs (const Gate& gate) { return gate.right.lengthSeconds * 1000.0; }
} // namespace

//==============================================================================
TEST (GatingView, StartsFromTheCommandLinesGate)
{
    GateWindow window;
    ASSERT_TRUE (window.waitUntilShown());

    const Gate defaults;
    EXPECT_EQ (toString (window.view.chosenGate()), toString (defaults));
    EXPECT_EQ (toString (window.view.shownAnalysis()->gated.gate), toString (defaults));
    EXPECT_FALSE (window.view.chosenCyclesPerWindow().has_value());
    EXPECT_EQ (window.validText(), "Valid above 181.8 Hz (gate 5.5 ms)");
}

TEST (GatingView, TheSameResponseShownAgainKeepsItsFiguresAndAnotherOneGetsItsOwn)
{
    GateWindow window;
    ASSERT_TRUE (window.waitUntilShown());
    const auto* figures = &*window.view.shownAnalysis();
    const auto firstResponse = window.view.shownAnalysis()->gated.samples;

    window.view.show (window.shownResponse, 6);
    EXPECT_FALSE (window.view.isComputing());
    EXPECT_EQ (&*window.view.shownAnalysis(), figures);

    // Twice as loud: the gated samples double.
    auto louder = std::make_shared<ImpulseResponseAnalysis> (*window.shownResponse);
    std::transform (louder->impulseResponse.begin(), louder->impulseResponse.end(), louder->impulseResponse.begin(), [] (float x) { return 2.0f * x; });
    window.view.show (louder, 6);
    EXPECT_FALSE (window.view.shownAnalysis().has_value());
    ASSERT_TRUE (window.waitUntilShown());
    EXPECT_EQ (window.view.shownAnalysis()->gated.samples.size(), firstResponse.size());
    EXPECT_DOUBLE_EQ (window.view.shownAnalysis()->gated.samples[24], 2.0 * firstResponse[24]);
}

TEST (GatingView, DraggingAnEdgeSetsItsLengthAndTheGate)
{
    GateWindow window;
    ASSERT_TRUE (window.waitUntilShown());
    const auto from = window.edgeInWindow (true);
    const auto left = window.edgeInWindow (false);

    // Two fifths of the way back towards the left edge: well inside the gate.
    const auto to = from + (left - from) * 0.4f;
    window.drag (from, to);

    const auto gate = window.editor().getGate();
    EXPECT_LT (rightMs (gate), 5.0 - 1.0);
    EXPECT_NEAR (window.rightLength().getValue(), rightMs (gate), 1e-9);
    EXPECT_NEAR (window.edgeInWindow (true).x, to.x, 3.0f); // the marker follows the pointer, to a step of 0.1 ms
    EXPECT_EQ (gate.left.lengthSeconds, Gate {}.left.lengthSeconds);

    ASSERT_TRUE (window.waitUntilShown());
    EXPECT_NEAR (rightMs (window.view.shownAnalysis()->gated.gate), rightMs (gate), 1000.0 / gateTestRate); // as applied, to the sample
    EXPECT_TRUE (window.validText().endsWith ("(gate " + juce::String (rightMs (gate) + 0.5, 1) + " ms)")) << window.validText();
}

TEST (GatingView, TypingALengthMovesItsEdge)
{
    GateWindow window;
    const auto spanPixels = [&window] { return window.edgeInWindow (true).x - window.edgeInWindow (false).x; };
    const auto before = spanPixels();

    window.type (window.rightLength(), "2.5");

    // The markers span the gate's length at the same scale: 3 ms where they spanned 5.5 ms.
    EXPECT_NEAR (rightMs (window.editor().getGate()), 2.5, 1e-9);
    EXPECT_NEAR (spanPixels(), before * 3.0f / 5.5f, 1.5f);
}

TEST (GatingView, AReflectionAfterTheGateStaysOutAndTheValidBandIsStated)
{
    GateWindow window;
    window.type (window.rightLength(), "3.5");
    ASSERT_TRUE (window.waitUntilShown());
    ASSERT_NEAR (rightMs (window.view.shownAnalysis()->gated.gate), 3.5, 1e-9);

    EXPECT_EQ (window.validText(), "Valid above 250 Hz (gate 4.0 ms)");
    EXPECT_NE (window.find<juce::Component> ("gatedPlot").getWidth(), 0);

    // The direct sound alone: a unit impulse, flat at 0 dB.
    const auto& response = window.view.shownAnalysis()->gated.response;

    double largestDeviationDb = 0.0;

    for (size_t i = 0; i < response.frequenciesHz.size(); ++i)
        if (response.frequenciesHz[i] >= 250.0)
            largestDeviationDb = std::max (largestDeviationDb, std::abs (response.magnitudeDb[i]));

    EXPECT_LT (largestDeviationDb, 0.5);
}

TEST (GatingView, AGateReachingBeforeTheResponsesStartIsCutThereAndSaysSo)
{
    GateWindow window;
    window.type (window.find<juce::Slider> ("gateLeftLength"), "20");
    ASSERT_TRUE (window.waitUntilShown());

    // 11 ms of the response lie before its peak: with 5 ms after it, the gate lasts 16 ms.
    EXPECT_TRUE (window.validText().startsWith ("Valid above 62.5 Hz (gate 16.0 ms). The gate's left side is cut to 11")) << window.validText();
    EXPECT_TRUE (window.validText().endsWith (" by the start of the impulse response.")) << window.validText();
}

TEST (GatingView, EveryPictureAppearsWhenChosenAndGoesToExport)
{
    GateWindow window;
    ASSERT_TRUE (window.waitUntilShown());
    auto& choice = window.find<juce::ComboBox> ("gatePictureBox");

    for (const auto& [item, name] : { std::pair<int, const char*> { 2, "gated_phase" }, { 3, "excess_group_delay" }, { 4, "waterfall" }, { 5, "spectrogram" } })
    {
        choice.setSelectedId (item, juce::sendNotificationSync);
        ASSERT_TRUE (window.waitUntilShown()) << name;
        EXPECT_GT (window.find<juce::Component> (juce::String (name) + "Plot").getWidth(), 0) << name;
    }

    juce::StringArray exported;

    for (const auto& [name, drawing] : window.view.drawings())
        exported.add (name);

    EXPECT_EQ (exported.joinIntoString (","), "gate,gated,gated_phase,excess_group_delay,waterfall,spectrogram");
}

TEST (GatingView, ANewGateDuringAComputationEndsWithTheNewestGatesFigures)
{
    GateWindow window;
    ASSERT_TRUE (window.waitUntilShown());

    window.type (window.rightLength(), "2");
    ASSERT_TRUE (window.view.isComputing());

    for (const auto* length : { "3", "4" })
        window.type (window.rightLength(), length);

    ASSERT_TRUE (window.waitUntilShown());
    EXPECT_FALSE (window.view.isComputing());
    EXPECT_NEAR (rightMs (window.view.shownAnalysis()->gated.gate), 4.0, 1e-9);
    EXPECT_EQ (window.validText(), "Valid above 222.2 Hz (gate 4.5 ms)");
}
