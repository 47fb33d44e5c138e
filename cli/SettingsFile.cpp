#include "cli/SettingsFile.h"

#include "cli/Arguments.h"
#include "cli/SweepControls.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Identifier outputNameField { "outputName" };
const juce::Identifier outputFolderField { "outputFolderPath" };
const juce::Identifier avoidOverwriteField { "avoidOverwrite" };

std::vector<const ChoiceControl*> allChoiceControls()
{
    std::vector<const ChoiceControl*> controls;
    for (const auto& control : signalChoiceControls())
        controls.push_back (&control);

    controls.push_back (&formatControl());
    return controls;
}

[[noreturn]] void fail (const juce::File& file, const juce::String& problem)
{
    throw RunError (file.getFullPathName() + ": " + problem);
}

// A settings file takes under a kilobyte; anything far larger is some other file.
constexpr int largestSettingsFile = 64 * 1024;

// The settings are one flat object; JUCE's parser descends once per level of nesting, so
// brackets nested deep enough would overflow its stack.
constexpr int deepestNesting = 16;

/** How deep the arrays and objects of a JSON text nest, brackets within strings aside. */
int nestingDepthOf (const juce::MemoryBlock& text)
{
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;

    for (size_t i = 0; i < text.getSize(); ++i)
    {
        const auto c = text[i];

        if (inString)
        {
            inString = escaped || c != '"';
            escaped = ! escaped && c == '\\';
        }
        else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
            deepest = std::max (deepest, ++depth);
        else if (c == ']' || c == '}')
            --depth;
    }

    return deepest;
}

/** The file's text, read only up to the size that no settings file reaches. A stream, not the
    size on disk, sets the limit: the file may be a pipe, as a shell's <(...) gives. */
juce::String settingsText (const juce::File& file)
{
    juce::FileInputStream stream (file);

    if (stream.failedToOpen())
        fail (file, "cannot be read: " + stream.getStatus().getErrorMessage());

    juce::MemoryBlock text;
    stream.readIntoMemoryBlock (text, largestSettingsFile + 1);

    if (text.getSize() > (size_t) largestSettingsFile)
        fail (file, "not a settings file: it is larger than " + juce::String (largestSettingsFile / 1024) + " KiB");

    if (nestingDepthOf (text) > deepestNesting)
        fail (file, "not a settings file: its values nest more than " + juce::String (deepestNesting) + " levels deep");

    // As File::loadFileAsString reads it: UTF-16 with a byte order mark too.
    return juce::MemoryInputStream (text, false).readEntireStreamAsString();
}

bool isNumber (const juce::var& value)
{
    return value.isInt() || value.isInt64() || value.isDouble();
}

/** The choice a name or an integer value stands for; nullptr for anything else. */
const ChoiceControl::Choice* findChoice (const ChoiceControl& control, const juce::var& value)
{
    if (value.isString())
        return control.findByName (value.toString());

    if (! isNumber (value))
        return nullptr;

    const auto number = (double) value;
    return number == std::floor (number) && std::abs (number) <= 1.0e9 ? control.findByValue ((int) number) : nullptr;
}

void readNumber (const juce::File& file, const NumericControl& control, const juce::var& value, SweepParameters& parameters)
{
    if (! isNumber (value))
        fail (file, control.fieldName + " must be a number in " + control.unit);

    if (const auto problem = control.problemWith (value); problem.isNotEmpty())
        fail (file, control.fieldName + ": " + problem);

    parameters.*control.field = control.snapped (value);
}

void readChoice (const juce::File& file, const ChoiceControl& control, const juce::var& value, SweepParameters& parameters)
{
    const auto* choice = findChoice (control, value);

    if (choice == nullptr)
        fail (file, control.fieldName + " must be " + listOfChoices (control.names()) + ", not " + juce::JSON::toString (value, true));

    control.set (parameters, choice->value);
}

void readOutputName (const juce::File& file, const juce::var& value, SweepParameters& parameters)
{
    if (! value.isString())
        fail (file, outputNameField.toString() + " must be a string");

    // A name with a folder in it would put the pair outside the folder chosen for it.
    if (containsPathSeparator (value.toString()))
        fail (file, outputNameField.toString() + " must be a name without a folder, not " + juce::JSON::toString (value, true));

    parameters.outputName = value.toString();
}

const NumericControl* findNumericControl (const juce::Identifier& field)
{
    for (const auto& control : numericControls())
        if (field.toString() == control.fieldName)
            return &control;

    return nullptr;
}

const ChoiceControl* findChoiceControl (const juce::Identifier& field)
{
    for (const auto* control : allChoiceControls())
        if (field.toString() == control->fieldName)
            return control;

    return nullptr;
}

juce::var choiceJson (const ChoiceControl& control, const SweepParameters& parameters)
{
    const auto value = control.get (parameters);

    if (const auto* choice = control.findByValue (value); choice != nullptr && ! control.writtenAsNumber)
        return choice->name;

    return value;
}

void readField (const juce::File& file, const juce::Identifier& field, const juce::var& value, SweepParameters& parameters)
{
    if (const auto* numeric = findNumericControl (field))
        readNumber (file, *numeric, value, parameters);
    else if (const auto* choice = findChoiceControl (field))
        readChoice (file, *choice, value, parameters);
    else if (field == outputNameField)
        readOutputName (file, value, parameters);
    else if (field != outputFolderField && field != avoidOverwriteField)
        fail (file, "unknown field '" + field.toString() + "'");
}
} // namespace

juce::var settingsToJson (const SweepParameters& parameters)
{
    auto object = std::make_unique<juce::DynamicObject>();

    // In the order of the record's fields.
    for (const auto* field : { "sweepType", "startFrequencyHz", "endFrequencyHz", "sweepTimeSeconds", "preSilenceSeconds",
                               "postSilenceSeconds", "fadeInSeconds", "fadeOutSeconds", "fadeShape", "levelDbfs",
                               "sampleRate", "bitDepth" })
    {
        if (const auto* numeric = findNumericControl (field))
            object->setProperty (field, parameters.*numeric->field);
        else if (const auto* choice = findChoiceControl (field))
            object->setProperty (field, choiceJson (*choice, parameters));
    }

    object->setProperty (outputNameField, parameters.outputName);
    object->setProperty (outputFolderField, parameters.outputFolderPath);
    object->setProperty (avoidOverwriteField, parameters.avoidOverwrite);
    return juce::var (object.release());
}

juce::String settingsFileText (const SweepParameters& parameters)
{
    // Numbers are written to 15 decimals, which may drop the last bit of a value such as 0.1 * 29
    // + 0.1; reading snaps it back onto the control's step, to exactly the value it was.
    return juce::JSON::toString (settingsToJson (parameters)) + "\n";
}

void readSettingsFile (const juce::File& file, SweepParameters& parameters)
{
    if (file.isDirectory())
        fail (file, "is a folder, not a settings file");

    if (! file.existsAsFile())
        fail (file, "no such settings file");

    juce::var parsed;

    if (const auto result = juce::JSON::parse (settingsText (file), parsed); result.failed())
        fail (file, "not a settings file: " + result.getErrorMessage());

    const auto* object = parsed.getDynamicObject();

    if (object == nullptr)
        fail (file, "not a settings file: it holds no JSON object");

    for (const auto& property : object->getProperties())
        readField (file, property.name, property.value, parameters);
}
