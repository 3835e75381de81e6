#include "ModuleHarness.h"
#include "TestSignals.h"

#include "shell/ChannelStripAudioProcessor.h"
#include "modules/StateBlob.h"

#include <gtest/gtest.h>

#include <thread>

using namespace trivanta;

namespace
{
    juce::MemoryBlock saveState (ChannelStripAudioProcessor& strip)
    {
        juce::MemoryBlock block;
        strip.getStateInformation (block);
        return block;
    }

    juce::MemoryBlock blobOf (const std::string& xml)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) xml.size());
        out.write (xml.data(), xml.size());
        out.writeByte (0);
        return block;
    }

    int indexOf (ChannelStripAudioProcessor& strip, const juce::String& identifier)
    {
        for (int i = 0; i < parameters::count; ++i)
            if (strip.getParameterIdentifier (i) == identifier)
                return i;

        ADD_FAILURE() << "no parameter " << identifier;
        return 0;
    }

    /** Every module's analog switch off: the analog noise is random, so only
        then do two renders of the same settings give the same samples. */
    void switchAnalogOff (ChannelStripAudioProcessor& strip)
    {
        for (const auto* id : { "EQAnalog", "CompAnalogOn", "PreAnalog" })
            strip.setParameterValue (indexOf (strip, id), 0.0f);
    }

    constexpr double renderRate = 48000.0;

    /** Stereo at 48 kHz: every kind of programme. */
    juce::AudioBuffer<float> programme()
    {
        const auto left = testsignals::programme (renderRate, 4800, 1);
        const auto right = testsignals::programme (renderRate, 4800, 2);
        juce::AudioBuffer<float> buffer (2, (int) left.size());
        buffer.copyFrom (0, 0, left.data(), buffer.getNumSamples());
        buffer.copyFrom (1, 0, right.data(), buffer.getNumSamples());
        return buffer;
    }

    void prepare (ChannelStripAudioProcessor& strip)
    {
        strip.setPlayConfigDetails (2, 2, renderRate, 512);
        strip.prepareToPlay (renderRate, 512);
    }

    /** The strip's output for the programme, prepared afresh. */
    juce::AudioBuffer<float> render (ChannelStripAudioProcessor& strip)
    {
        auto buffer = programme();
        prepare (strip);
        moduleharness::runInBlocks (strip, buffer);
        return buffer;
    }

    /** Sets every parameter to a distinct value inside its range. */
    void scramble (ChannelStripAudioProcessor& strip, int seed)
    {
        juce::Random random (seed);
        for (int i = 0; i < parameters::count; ++i)
            strip.setParameterValue (i, random.nextFloat());
    }
} // namespace

TEST (StateBlob, FormatsValuesInGeneralNotationWithTwentyDigits)
{
    EXPECT_EQ (state::formatValue (1.0), "1");
    EXPECT_EQ (state::formatValue (0.0), "0");
    EXPECT_EQ (state::formatValue (0.5), "0.5");
    EXPECT_EQ (state::formatValue ((double) 0.2f), "0.20000000298023223877");
    EXPECT_EQ (state::formatValue ((double) 0.4f), "0.40000000596046447754");
    EXPECT_EQ (state::formatValue ((double) 0.075f), "0.07500000298023223877");
}

TEST (ChannelStripState, BlobLayout)
{
    ChannelStripAudioProcessor strip;
    const auto block = saveState (strip);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());

    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes), 4), "VC2!");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto xml = moduleharness::stateText (block);
    EXPECT_EQ (xml.rfind ("<TRIVANTASETTINGS Version=\"1.0.5\" EQ", 0), 0u) << xml;
    EXPECT_EQ (xml.find ('\n'), std::string::npos);
    EXPECT_EQ (xml.substr (xml.size() - 22), " Pre=\"0\" Program=\"0\"/>");

    const auto element = juce::parseXML (juce::String (xml));
    ASSERT_NE (element, nullptr);
    ASSERT_EQ (element->getNumAttributes(), 64);
    EXPECT_EQ (element->getAttributeName (0), "Version");
    EXPECT_EQ (element->getAttributeName (63), "Program");

    for (int i = 0; i < parameters::count; ++i)
    {
        const auto name = element->getAttributeName (i + 1);
        EXPECT_EQ (name, strip.getParameterIdentifier (i));
        EXPECT_TRUE (name.startsWith (i < 17 ? "EQ" : i < 31 ? "Comp" : "Pre")) << name;
    }
}

TEST (ChannelStripState, OrderCodeTwoIsSavedAsFloatDigits)
{
    ChannelStripAudioProcessor strip;
    strip.setParameterValue (parameters::orderIndex, 0.4f);
    const auto xml = moduleharness::stateText (saveState (strip));
    EXPECT_NE (xml.find (" Pre=\"0.40000000596046447754\" "), std::string::npos) << xml;
}

TEST (ChannelStripState, ReopenedSessionsSoundAsSaved)
{
    // A program also sets what no parameter holds (the compressor's bias), and
    // holds values a float host value cannot carry exactly (the EQ's pads,
    // "Default"'s compressor levels), so a session saved after choosing one
    // must bring the program back with it.
    for (int program = 0; program < 11; ++program)
    {
        for (const bool edited : { false, true })
        {
            SCOPED_TRACE (juce::String ("program ") + juce::String (program) + (edited ? ", edited" : ""));

            ChannelStripAudioProcessor source;
            source.applyProgram (program);
            switchAnalogOff (source);

            if (edited)
                for (const auto& [id, value] : { std::pair { "CompInput", 0.3f }, { "EQHiBoost", 0.4f }, { "PreLoBoost", 0.2f }, { "Pre", 0.6f } })
                    source.setParameterValue (indexOf (source, id), value);

            const auto saved = saveState (source);
            ChannelStripAudioProcessor restored;
            restored.setStateInformation (saved.getData(), (int) saved.getSize());

            EXPECT_EQ (restored.getCurrentProgram(), program);
            EXPECT_EQ (saveState (restored), saved);

            const auto expected = render (source);
            const auto actual = render (restored);

            EXPECT_TRUE (testsignals::identical (actual, expected)) << testsignals::maxDifference (actual, expected);
        }
    }
}

TEST (ChannelStripState, ASessionSoundsTheSameWhetherTheHostPreparedBeforeOrAfterRestoringIt)
{
    // LV2 hosts always prepare first (JUCE's wrapper prepares on
    // instantiation), some VST3 hosts at times; the compressor's capacitors
    // must not start from the rest of the settings before the restore.
    for (const int program : { 0, 2, 6 })
    {
        SCOPED_TRACE (juce::String ("program ") + juce::String (program));

        ChannelStripAudioProcessor source;
        source.applyProgram (program);
        switchAnalogOff (source);
        source.setParameterValue (indexOf (source, "CompInput"), 0.3f);
        const auto saved = saveState (source);

        ChannelStripAudioProcessor restoredFirst;
        restoredFirst.setStateInformation (saved.getData(), (int) saved.getSize());
        const auto expected = render (restoredFirst);

        ChannelStripAudioProcessor preparedFirst;
        prepare (preparedFirst);
        preparedFirst.setStateInformation (saved.getData(), (int) saved.getSize());
        auto actual = programme();
        moduleharness::runInBlocks (preparedFirst, actual);

        EXPECT_TRUE (testsignals::identical (actual, expected)) << testsignals::maxDifference (actual, expected);
    }
}

TEST (ChannelStripState, StatesWithoutOrWithAnUnreadableProgramKeepTheCurrentOne)
{
    ChannelStripAudioProcessor source;
    source.applyProgram (6);
    scramble (source, 4);
    const auto xml = juce::String (moduleharness::stateText (saveState (source)));
    ASSERT_TRUE (xml.contains (" Program=\"6\"/>"));

    for (const auto* program : { "", " Program=\"11\"", " Program=\"-1\"", " Program=\"3.5\"", " Program=\"abc\"" })
    {
        SCOPED_TRACE (program);
        const auto blob = blobOf (xml.replace (" Program=\"6\"", program).toStdString());

        ChannelStripAudioProcessor restored;
        restored.applyProgram (2);
        restored.setStateInformation (blob.getData(), (int) blob.getSize());

        EXPECT_EQ (restored.getCurrentProgram(), 2);
        EXPECT_EQ (restored.getCompressor().getEngine().biasTrim, (double) 0.528f);
        for (int i = 0; i < parameters::count; ++i)
            EXPECT_EQ (restored.getParameterValue (i), source.getParameterValue (i)) << i;
    }
}

TEST (ChannelStripState, ProgramChangesWaitOutARestoreNotTheCreation)
{
    ChannelStripAudioProcessor strip;
    strip.setCurrentProgram (2);
    EXPECT_EQ (strip.getCurrentProgram(), 2) << "a preset picked right after inserting the plug-in applies";

    ChannelStripAudioProcessor session;
    session.applyProgram (4);
    session.setParameterValue (parameters::orderIndex, 1.0f);
    const auto saved = saveState (session);
    strip.setStateInformation (saved.getData(), (int) saved.getSize());

    strip.setCurrentProgram (3); // a host's stale program number, sent after the restore
    EXPECT_EQ (strip.getCurrentProgram(), 4);
    EXPECT_EQ (saveState (strip), saved);

    std::this_thread::sleep_for (std::chrono::milliseconds (ChannelStripAudioProcessor::programGuardMilliseconds + 10));
    strip.setCurrentProgram (4); // the session's own program, sent again later
    EXPECT_EQ (saveState (strip), saved);

    strip.setCurrentProgram (3);
    EXPECT_EQ (strip.getCurrentProgram(), 3);
    EXPECT_EQ (strip.getModuleOrderCode(), 0);

    strip.setParameterValue (parameters::orderIndex, 1.0f);
    strip.setCurrentProgram (3); // chosen again: reloads it
    EXPECT_EQ (strip.getModuleOrderCode(), 0);

    // A preset's settings (a program chunk) are no session: the program the
    // host selects right after them applies, and they restore as a state does.
    ChannelStripAudioProcessor preset;
    preset.setCurrentProgramStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (saveState (preset), saved);
    preset.setCurrentProgram (2);
    EXPECT_EQ (preset.getCurrentProgram(), 2);
}

TEST (ChannelStripState, HostsSendingBackTheValuesTheyHoldChangeNothing)
{
    // "Default" holds exact doubles (the compressor's levels); a host sending
    // every value back, as hosts do when a session opens, must keep them.
    ChannelStripAudioProcessor strip, untouched;
    switchAnalogOff (strip);
    switchAnalogOff (untouched);

    for (auto* parameter : strip.getParameters())
        parameter->setValue (parameter->getValue());

    EXPECT_TRUE (testsignals::identical (render (strip), render (untouched)));
}

TEST (ChannelStripState, RestoresIntoAFreshInstance)
{
    ChannelStripAudioProcessor source;
    scramble (source, 7);
    const auto saved = saveState (source);

    ChannelStripAudioProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());

    for (int i = 0; i < parameters::count; ++i)
        EXPECT_EQ (restored.getParameterValue (i), source.getParameterValue (i)) << i;

    EXPECT_EQ (saveState (restored), saved);
}

TEST (ChannelStripState, ReadsJuceSpellingAndNewerVersions)
{
    ChannelStripAudioProcessor source;
    scramble (source, 3);
    source.setParameterValue (parameters::orderIndex, 1.0f);

    // JUCE's own writer: an XML declaration, "1.0" and 17 digits; and a newer
    // Version with an attribute this version does not know.
    juce::XmlElement element ("TRIVANTASETTINGS");
    element.setAttribute ("Version", "2.3.0");
    element.setAttribute ("SomethingNew", 0.25);
    for (int i = parameters::count; --i >= 0;) // any order
        element.setAttribute (source.getParameterIdentifier (i), (double) source.getParameterValue (i));

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (element, block);

    ChannelStripAudioProcessor restored;
    restored.setStateInformation (block.getData(), (int) block.getSize());

    for (int i = 0; i < parameters::count; ++i)
        EXPECT_EQ (restored.getParameterValue (i), source.getParameterValue (i)) << i;

    // Written with an end tag instead of "/>", and a comment before it.
    const auto text = element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    const auto withEndTag = "<!-- a host's note -->" + text.upToLastOccurrenceOf ("/>", false, false) + "></TRIVANTASETTINGS>";
    ChannelStripAudioProcessor ended;
    const auto blob = blobOf (withEndTag.toStdString());
    ended.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (saveState (ended), saveState (restored));
}

TEST (ChannelStripState, PartialStatesKeepMissingValuesAndClampOthers)
{
    ChannelStripAudioProcessor strip;
    scramble (strip, 11);
    const float before5 = strip.getParameterValue (5);
    const auto id0 = strip.getParameterIdentifier (0).toStdString();
    const auto id1 = strip.getParameterIdentifier (1).toStdString();
    const auto id2 = strip.getParameterIdentifier (2).toStdString();

    const auto blob = blobOf ("<TRIVANTASETTINGS Version=\"1.0.5\" " + id0 + "=\"7\" " + id1 + "=\"-3\" "
                              + id2 + "=\"abc\" Pre=\"0.6\"/>");
    const float before2 = strip.getParameterValue (2);
    strip.setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_EQ (strip.getParameterValue (2), before2) << "a non-number is ignored";
    EXPECT_EQ (strip.getParameterValue (5), before5) << "a missing attribute keeps its value";
    EXPECT_EQ (strip.getModuleOrderCode(), 3);

    ChannelStripAudioProcessor reference;
    reference.setParameterValue (0, 1.0f);
    reference.setParameterValue (1, 0.0f);
    EXPECT_EQ (strip.getParameterValue (0), reference.getParameterValue (0));
    EXPECT_EQ (strip.getParameterValue (1), reference.getParameterValue (1));
}

TEST (ChannelStripState, MalformedBlobsChangeNothing)
{
    // The blobs come from another instance set differently, so a blob that
    // slipped through would show as changed values.
    ChannelStripAudioProcessor source;
    scramble (source, 6);
    source.setParameterValue (parameters::orderIndex, 0.2f);
    const auto other = saveState (source);

    ChannelStripAudioProcessor strip;
    scramble (strip, 5);
    strip.setParameterValue (parameters::orderIndex, 0.8f);
    const auto before = saveState (strip);
    ASSERT_NE (other, before);

    const auto withLength = [&other] (juce::uint32 length, size_t keep)
    {
        juce::MemoryBlock blob (other.getData(), keep);
        static_cast<juce::uint32*> (blob.getData())[1] = juce::ByteOrder::swapIfBigEndian (length); // little-endian
        return blob;
    };

    std::vector<juce::MemoryBlock> blobs;
    blobs.emplace_back();                                          // empty
    blobs.emplace_back (other.getData(), 6);                       // cut inside the header
    blobs.emplace_back (other.getData(), 8);                       // a header alone
    blobs.emplace_back (other.getData(), other.getSize() / 2);     // cut inside the XML
    blobs.push_back (withLength (0x7fffffff, other.getSize() / 2)); // long length, cut text
    blobs.push_back (withLength ((juce::uint32) other.getSize() / 2, other.getSize())); // short length
    blobs.push_back (withLength (0, other.getSize()));            // no text
    blobs.push_back (blobOf ("<OTHERPLUGIN Version=\"1.0.5\" Pre=\"1\"/>"));
    blobs.push_back (blobOf ("<trivantasettings Pre=\"1\"/>"));   // tags are case-sensitive
    blobs.push_back (blobOf ("<TRIVANTASETTINGS Pre=\"1\""));     // not well formed
    blobs.push_back (blobOf ("<TRIVANTASETTINGS EQGain=\"0.25\" EQOutput=1 Pre=\"1\"/>")); // a value without quotes
    blobs.push_back (blobOf ("<TRIVANTASETTINGS Pre=\"nan\" EQGain=\"inf\" CompInput=\"1e999\"/>"));
    blobs.push_back (blobOf ("\xff\xfe<TRIVANTASETTINGS Pre=\"1\"/>")); // not UTF-8
    // What would hang or overrun JUCE 7.0.5's XML parser, or exhaust its recursion.
    blobs.push_back (blobOf ("<TRIVANTASETTINGS Pre=\"1\"><V><?p?>a</V></TRIVANTASETTINGS>"));
    blobs.push_back (blobOf ("<!DOCTYPE a [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
                             "<TRIVANTASETTINGS Pre=\"1\" X=\"&b;\"/>"));
    blobs.push_back (blobOf ("<TRIVANTASETTINGS Pre=\"1\" X=\"&#x\"/>"));
    blobs.push_back (blobOf ("<TRIVANTASETTINGS Pre=\"1\" X=\"\xe0\x89\x9a\"/>")); // an overlong form
    std::string nested;
    for (int i = 0; i < 100000; ++i)
        nested += "<a>";
    blobs.push_back (blobOf ("<TRIVANTASETTINGS Pre=\"1\">" + nested + "</TRIVANTASETTINGS>"));

    juce::MemoryBlock wrongMagic (other);
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    blobs.push_back (wrongMagic);

    juce::Random random (99);
    for (int n : { 9, 64, 4096 })
    {
        juce::MemoryBlock noise ((size_t) n);
        random.fillBitsRandomly (noise.getData(), noise.getSize());
        blobs.push_back (noise);
    }

    for (size_t i = 0; i < blobs.size(); ++i)
    {
        strip.setStateInformation (blobs[i].getData(), (int) blobs[i].getSize());
        EXPECT_EQ (saveState (strip), before) << "blob " << i;
    }

    strip.setStateInformation (nullptr, 0);
    EXPECT_EQ (saveState (strip), before);
}

TEST (ChannelStripState, ALengthPastTheEndReadsTheTextThatIsThere)
{
    // JUCE's own reader stops at the end of the data when the length field
    // claims more; a whole element behind such a field is restored.
    ChannelStripAudioProcessor source;
    scramble (source, 6);
    auto blob = saveState (source);
    static_cast<juce::uint32*> (blob.getData())[1] = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x7fffffff);

    ChannelStripAudioProcessor strip;
    scramble (strip, 5);
    strip.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (saveState (strip), saveState (source));
}
