#include "GatingView.h"

#include "analysis/Measurements.h"
#include "plots/GatingPlots.h"

#include <algorithm>
#include <iterator>

namespace
{
    constexpr int gateRowHeight = 26;
    constexpr int gateRowGap = 4;
    constexpr int lengthLabelWidth = 90;
    constexpr int lengthSliderWidth = 130;
    constexpr int shapeBoxWidth = 120;
    constexpr int cyclesToggleWidth = 200;
    constexpr int pictureLabelWidth = 56;
    constexpr int pictureBoxWidth = 170;
    constexpr float editorShare = 0.38f; // of the height left below the controls

    constexpr double longestLeftMs = 200.0, longestRightMs = 1000.0;
    constexpr double fewestCycles = 1.0, mostCycles = 100.0, defaultCycles = 10.0;

    constexpr GateShape shapeChoices[] { GateShape::rectangular, GateShape::hann, GateShape::tukey };
    const juce::StringArray shapeNames { "Rectangular", "Hann", "Tukey" }; // in the same order

    // The pictures on offer, by the name that their files carry, in the order of the choice.
    const juce::StringArray pictureNames { "gated", "gated_phase", "excess_group_delay", "waterfall", "spectrogram" };
    const juce::StringArray pictureChoices { "Magnitude", "Phase", "Excess group delay", "Waterfall", "Spectrogram" };

    GateShape shapeIn (const juce::ComboBox& box) { return shapeChoices[juce::jlimit (0, (int) std::size (shapeChoices) - 1, box.getSelectedId() - 1)]; }

    int idOf (GateShape shape) { return (int) (std::find (std::begin (shapeChoices), std::end (shapeChoices), shape) - std::begin (shapeChoices)) + 1; }

    void setUpLength (juce::Slider& slider, double shortest, double longest)
    {
        slider.setRange (shortest, longest, GateEditor::lengthStepMs);
        slider.setNumDecimalPlacesToDisplay (1);
        slider.setTextValueSuffix (" ms");
        slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 70, gateRowHeight);
    }

    /** "Valid above 250 Hz (gate 4.0 ms)", with what the response's ends changed. */
    juce::String validityText (const GatedResponse& gated)
    {
        const auto valid = "Valid above " + hertzText (gated.lowestValidFrequencyHz) + " (gate "
                         + juce::String (gated.gate.lengthSeconds() * 1000.0, 1) + " ms)";
        return gated.notes.isEmpty() ? valid : valid + ". " + gated.notes.joinIntoString (" ");
    }
} // namespace

GatingView::GatingView()
{
    addControls();
    editor.onGateDragged = [this] (const Gate& gate) { gateDragged (gate); };
    addAndMakeVisible (editor);
    addAndMakeVisible (pictures);
    showGateInControls (Gate {});
    editor.setGate (Gate {});
}

GatingView::~GatingView()
{
    workers->waitUntilAllFinished();
}

void GatingView::addControls()
{
    leftLabel.setText ("Before peak", juce::dontSendNotification);
    rightLabel.setText ("After peak", juce::dontSendNotification);
    pictureLabel.setText ("Picture", juce::dontSendNotification);
    setUpLength (leftLength, 0.0, longestLeftMs);
    setUpLength (rightLength, GateEditor::shortestRightMs, longestRightMs);
    leftShape.addItemList (shapeNames, 1);
    rightShape.addItemList (shapeNames, 1);

    cyclesSlider.setRange (fewestCycles, mostCycles, 1.0);
    cyclesSlider.setValue (defaultCycles, juce::dontSendNotification);
    cyclesSlider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 50, gateRowHeight);
    cyclesSlider.setEnabled (false);

    for (int i = 0; i < pictureChoices.size(); ++i)
        pictureBox.addItem (pictureChoices[i], i + 1);

    pictureBox.setSelectedId (1, juce::dontSendNotification);
    pictureBox.onChange = [this] { showChosenPicture(); };

    for (auto* slider : { &leftLength, &rightLength, &cyclesSlider })
        slider->onValueChange = [this] { gateChosen(); };

    for (auto* box : { &leftShape, &rightShape })
        box->onChange = [this] { gateChosen(); };

    cyclesToggle.onClick = [this] { gateChosen(); };

    const std::pair<juce::Component*, const char*> controls[] {
        { &leftLabel, "gateLeftLabel" },       { &leftLength, "gateLeftLength" },   { &leftShape, "gateLeftShape" },
        { &rightLabel, "gateRightLabel" },     { &rightLength, "gateRightLength" }, { &rightShape, "gateRightShape" },
        { &cyclesToggle, "gateCyclesToggle" }, { &cyclesSlider, "gateCycles" },     { &pictureLabel, "gatePictureLabel" },
        { &pictureBox, "gatePictureBox" },     { &validLabel, "gateValidLabel" },   { &editor, "gateEditor" },
        { &pictures, "gatePictures" },
    };

    for (const auto& [control, id] : controls)
    {
        control->setComponentID (id);
        addAndMakeVisible (*control);
    }
}

void GatingView::show (std::shared_ptr<const ImpulseResponseAnalysis> analysisToShow, int smoothingFraction)
{
    // The list selects its entry anew after other changes too: what is shown stays, and the view chosen in it.
    if (analysisToShow == analysis && smoothingFraction == smoothing)
        return;

    analysis = std::move (analysisToShow);
    smoothing = smoothingFraction;
    shown.reset();
    spectrogram.reset();
    spectrogramError = {};
    validLabel.setText ({}, juce::dontSendNotification);
    pictures.setDrawings ({});

    if (analysis != nullptr)
        editor.showResponse ({ analysis, &analysis->impulseResponse }, analysis->timeZeroIndex, analysis->sampleRate, chosenGate());
    else
        editor.showResponse (nullptr, 0, 0.0, chosenGate());

    ++requestedVersion;
    computeIfDue();
}

void GatingView::setSmoothingFraction (int fraction)
{
    smoothing = fraction;
    ++requestedVersion;
    computeIfDue();
}

Gate GatingView::chosenGate() const
{
    return { { leftLength.getValue() / 1000.0, shapeIn (leftShape) }, { rightLength.getValue() / 1000.0, shapeIn (rightShape) } };
}

std::optional<double> GatingView::chosenCyclesPerWindow() const
{
    return cyclesToggle.getToggleState() ? std::optional<double> (cyclesSlider.getValue()) : std::nullopt;
}

void GatingView::showGateInControls (const Gate& gate)
{
    leftLength.setValue (gate.left.lengthSeconds * 1000.0, juce::dontSendNotification);
    rightLength.setValue (gate.right.lengthSeconds * 1000.0, juce::dontSendNotification);
    leftShape.setSelectedId (idOf (gate.left.shape), juce::dontSendNotification);
    rightShape.setSelectedId (idOf (gate.right.shape), juce::dontSendNotification);
}

void GatingView::setChoice (const Gate& gate, std::optional<double> cyclesPerWindow)
{
    showGateInControls (gate);
    cyclesToggle.setToggleState (cyclesPerWindow.has_value(), juce::dontSendNotification);
    cyclesSlider.setValue (cyclesPerWindow.value_or (cyclesSlider.getValue()), juce::dontSendNotification);
    cyclesSlider.setEnabled (cyclesPerWindow.has_value());
    editor.setGate (chosenGate());
    ++requestedVersion;
    computeIfDue();
}

void GatingView::gateChosen()
{
    cyclesSlider.setEnabled (cyclesToggle.getToggleState());
    editor.setGate (chosenGate());
    gateChanged();
}

void GatingView::gateDragged (const Gate& gate)
{
    showGateInControls (gate);
    gateChanged();
}

void GatingView::gateChanged()
{
    ++requestedVersion;
    computeIfDue();

    if (onChoiceChanged)
        onChoiceChanged();
}

/** One computation at a time, of the newest gate, and only while the figures can be seen. */
void GatingView::computeIfDue()
{
    if (computing || analysis == nullptr || ! isVisible() || shownVersion == requestedVersion)
        return;

    auto options = gatingOptionsFor (*analysis, chosenGate(), smoothing);
    options.cyclesPerWindow = chosenCyclesPerWindow();
    const auto needsSpectrogram = spectrogram == nullptr && spectrogramError.isEmpty();
    computing = true;

    const auto launched = launchCountedJob (
        *this,
        workers,
        [measured = analysis, options, version = requestedVersion, needsSpectrogram]
        {
            Outcome outcome { measured, version, analyseGate (*measured, options), nullptr, {} };

            if (needsSpectrogram)
            {
                auto computed = responseSpectrogram (*measured);

                if (computed.spectrogram.has_value())
                    outcome.spectrogram = std::make_shared<const Spectrogram> (std::move (*computed.spectrogram));
                else
                    outcome.spectrogramError = computed.error;
            }

            return outcome;
        },
        [] (GatingView& owner, const Outcome& outcome) { owner.finishComputation (outcome); });

    if (! launched)
    {
        computing = false;
        validLabel.setText ("No gated response: no worker thread could be started.", juce::dontSendNotification);
    }
}

void GatingView::finishComputation (const Outcome& outcome)
{
    computing = false;

    // A response selected since has figures of its own to come.
    if (outcome.analysis == analysis)
        showOutcome (outcome);

    computeIfDue();
}

void GatingView::showOutcome (const Outcome& outcome)
{
    if (outcome.spectrogram != nullptr || outcome.spectrogramError.isNotEmpty())
    {
        spectrogram = outcome.spectrogram;
        spectrogramError = outcome.spectrogramError;
    }

    shownVersion = outcome.version;
    shown = outcome.gated.analysis;
    validLabel.setText (shown.has_value() ? validityText (shown->gated) : "No gated response: " + outcome.gated.error,
                        juce::dontSendNotification);
    showChosenPicture();
}

NamedPlots GatingView::explorablePlots() const
{
    if (! shown.has_value())
        return {};

    return { { pictureNames[0], GatingPlots::explorableGatedMagnitude (shown->gated) },
             { pictureNames[1], GatingPlots::explorablePhase (shown->gated, shown->minimumPhase) },
             { pictureNames[2], GatingPlots::explorableExcessGroupDelay (shown->gated, shown->minimumPhase) } };
}

/** The pictures that show a time axis too, which the window does not explore. */
NamedDrawings GatingView::fixedDrawings() const
{
    NamedDrawings drawings;

    if (shown.has_value())
        drawings.emplace_back (pictureNames[3], GatingPlots::waterfall (shown->waterfall));

    if (spectrogram != nullptr)
        drawings.emplace_back (pictureNames[4], GatingPlots::spectrogram (spectrogram));

    return drawings;
}

void GatingView::showChosenPicture()
{
    const auto chosen = pictureNames[pictureBox.getSelectedId() - 1];

    for (auto& [name, plot] : explorablePlots())
        if (name == chosen)
            return pictures.setPlots ({ { name, std::move (plot) } });

    for (auto& [name, drawing] : fixedDrawings())
        if (name == chosen)
            return pictures.setDrawings ({ { name, std::move (drawing) } });

    pictures.setDrawings ({});
}

NamedDrawings GatingView::drawings() const
{
    NamedDrawings all;

    if (auto gateDrawing = editor.drawing())
        all.emplace_back ("gate", std::move (gateDrawing));

    for (const auto& [name, plot] : explorablePlots())
        all.emplace_back (name, plot.fileDrawing());

    const auto fixed = fixedDrawings();
    all.insert (all.end(), fixed.begin(), fixed.end());
    return all;
}

void GatingView::visibilityChanged()
{
    computeIfDue();
}

void GatingView::resized()
{
    auto area = getLocalBounds();

    const auto layOutRow = [&area] (std::initializer_list<std::pair<juce::Component*, int>> row)
    {
        auto bounds = area.removeFromTop (gateRowHeight);
        area.removeFromTop (gateRowGap);

        // Each takes its width and a gap after it; the last one the rest of the row.
        for (const auto& [component, width] : row)
        {
            component->setBounds (width > 0 ? bounds.removeFromLeft (width) : bounds);
            bounds.removeFromLeft (gateRowGap);
        }
    };

    layOutRow ({ { &leftLabel, lengthLabelWidth }, { &leftLength, lengthSliderWidth }, { &leftShape, shapeBoxWidth } });
    layOutRow ({ { &rightLabel, lengthLabelWidth }, { &rightLength, lengthSliderWidth }, { &rightShape, shapeBoxWidth } });
    layOutRow ({ { &cyclesToggle, cyclesToggleWidth }, { &cyclesSlider, lengthSliderWidth } });

    editor.setBounds (area.removeFromTop (juce::roundToInt ((float) area.getHeight() * editorShare)));
    area.removeFromTop (gateRowGap);
    layOutRow ({ { &pictureLabel, pictureLabelWidth }, { &pictureBox, pictureBoxWidth }, { &validLabel, 0 } });
    pictures.setBounds (area);
}
