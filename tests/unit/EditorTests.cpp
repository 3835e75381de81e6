#include "LocalServer.h"
#include "PanelHarness.h"

#include "editor/ChannelStripAudioProcessorEditor.h"
#include "editor/EditorLayout.h"
#include "shell/ParameterMap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

using namespace trivanta;
using localserver::LocalServer;
using panelharness::HostEvent;

namespace
{
    constexpr int orderIndex = parameters::orderIndex;

    std::unique_ptr<ChannelStripAudioProcessorEditor> openEditor (ChannelStripAudioProcessor& strip)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (strip.createEditor());
        auto* ours = dynamic_cast<ChannelStripAudioProcessorEditor*> (editor.get());
        if (ours != nullptr)
            editor.release();
        return std::unique_ptr<ChannelStripAudioProcessorEditor> (ours);
    }

    void runMessageLoop (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    /** Runs the message loop until a condition holds or a time runs out. */
    template <typename Condition>
    bool runMessageLoopUntil (Condition condition, int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            runMessageLoop (10);
        }
        return true;
    }

    juce::String titles (ChannelStripUI& ui)
    {
        juce::StringArray texts;
        for (int slot = 0; slot < 3; ++slot)
            texts.add (panelharness::child<juce::Label> (ui, "slot" + juce::String (slot) + "Title").getText());
        return texts.joinIntoString (" ");
    }

    std::array<int, 3> panelXs (ChannelStripUI& ui)
    {
        return { panelharness::child<juce::Component> (ui, "preampPanel").getX(),
                 panelharness::child<juce::Component> (ui, "compressorPanel").getX(),
                 panelharness::child<juce::Component> (ui, "eqPanel").getX() };
    }

    juce::Button& arrow (ChannelStripUI& ui, const char* id)
    {
        return panelharness::child<juce::Button> (ui, id);
    }

    //==============================================================================
    /** Where the version check asks when a test does not say: a closed port
        on this machine, so no test ever reaches the maker's server. */
    const juce::URL nowhere ("http://127.0.0.1:9/versions.xml");

    struct OfflineVersionCheck : testing::Environment
    {
        void SetUp() override { VersionCheck::setAddressForTests (nowhere); }
        void TearDown() override { VersionCheck::setAddressForTests ({}); }
    };

    [[maybe_unused]] auto* const offline = testing::AddGlobalTestEnvironment (new OfflineVersionCheck);

    /** Points the version check at an address for one test. */
    struct ScopedVersionAddress
    {
        explicit ScopedVersionAddress (const juce::URL& url) { VersionCheck::setAddressForTests (url); }
        ~ScopedVersionAddress() { VersionCheck::setAddressForTests (nowhere); }
    };

    juce::String versionDocument (const juce::String& version)
    {
        return "<?xml version=\"1.0\"?>\n<Versions><Trivanta>" + version + "</Trivanta><Other>9.9</Other></Versions>\n";
    }

    /** Bytes made text as the version check makes an answer's. */
    juce::String asReceived (const char* bytes)
    {
        return juce::String::createStringFromData (bytes, (int) std::strlen (bytes));
    }

    /** A document followed by a comment of filler characters, then spaces,
        to exactly `bytes` bytes of UTF-8. */
    juce::String paddedTo (juce::String document, int bytes, const juce::String& filler = " ")
    {
        const auto size = [&] { return (int) document.getNumBytesAsUTF8() + 3; }; // with the closing "-->"
        document << "<!--";
        while (size() + (int) filler.getNumBytesAsUTF8() <= bytes)
            document << filler;
        while (size() < bytes)
            document << " ";
        return document + "-->";
    }
} // namespace

//==============================================================================
TEST (Editor, IsTheStripsOwnWindowWithTheDefaultOrder)
{
    ChannelStripAudioProcessor strip;
    auto editor = openEditor (strip);
    ASSERT_NE (editor, nullptr) << "createEditor() gives another editor";

    EXPECT_EQ (editor->getWidth(), 940);
    EXPECT_EQ (editor->getHeight(), 565);

    auto& ui = editor->getUI();
    EXPECT_EQ (titles (ui), "PRE COMP EQ");
    EXPECT_EQ (panelXs (ui), (std::array<int, 3> { 20, 320, 620 }));
    EXPECT_EQ (panelharness::child<juce::Label> (ui, "productLabel").getText(), "Vantor Trivanta");
    EXPECT_EQ (panelharness::child<juce::Label> (ui, "versionLabel").getText(), "1.0.5");
    EXPECT_FALSE (panelharness::child<juce::Button> (ui, "updateNotice").isVisible());
}

TEST (Editor, RightArrowUnderTheFirstSlotSwapsTheFirstTwoModules)
{
    ChannelStripAudioProcessor strip;
    auto editor = openEditor (strip);
    auto& ui = editor->getUI();
    panelharness::HostRecorder host (strip);

    panelharness::click (arrow (ui, "slot0Right"));

    EXPECT_FLOAT_EQ (strip.getParameterValue (orderIndex), 0.4f);
    const std::vector<HostEvent> expected {
        { HostEvent::gestureBegin, orderIndex, 0.0f },
        { HostEvent::value, orderIndex, 0.4f },
        { HostEvent::gestureEnd, orderIndex, 0.0f },
    };
    EXPECT_EQ (host.events, expected);

    // The panels follow on the next 80 ms refresh.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return panelXs (ui)[0] == 320; }, 1000));
    EXPECT_EQ (panelXs (ui), (std::array<int, 3> { 320, 20, 620 }));
    EXPECT_EQ (titles (ui), "COMP PRE EQ");
}

TEST (Editor, EveryArrowSwapsItsTwoSlotsInEveryOrder)
{
    ChannelStripAudioProcessor strip;
    auto editor = openEditor (strip);
    auto& ui = editor->getUI();

    // Order code k before the click -> code after it.
    const int swapFirstPair[] { 2, 4, 0, 5, 1, 3 };
    const int swapSecondPair[] { 1, 0, 3, 2, 5, 4 };
    const std::pair<const char*, const int*> arrows[] {
        { "slot0Right", swapFirstPair }, { "slot1Left", swapFirstPair },
        { "slot1Right", swapSecondPair }, { "slot2Left", swapSecondPair },
    };

    for (const auto& [id, expected] : arrows)
    {
        for (int k = 0; k < numOrderCodes; ++k)
        {
            strip.setParameterValue (orderIndex, orderCodeToValue (k));
            panelharness::click (arrow (ui, id));
            EXPECT_EQ (strip.getModuleOrderCode(), expected[k]) << id << " from k = " << k;
        }
    }
}

TEST (Editor, PanelsAndTitlesFollowTheOrderFromTheHost)
{
    ChannelStripAudioProcessor strip;
    auto editor = openEditor (strip);
    auto& ui = editor->getUI();

    // Order 2, 1, 0 (k = 5); the left arrow under slot 2 gives 2, 0, 1 (k = 4).
    strip.setParameterValue (orderIndex, 1.0f);
    ui.refreshOrder();
    EXPECT_EQ (titles (ui), "EQ COMP PRE");
    EXPECT_EQ (panelXs (ui), (std::array<int, 3> { 620, 320, 20 }));

    panelharness::click (arrow (ui, "slot2Left"));
    EXPECT_EQ (strip.getModuleOrderCode(), 4);
    ui.refreshOrder();
    EXPECT_EQ (titles (ui), "EQ PRE COMP");
    EXPECT_EQ (panelXs (ui), (std::array<int, 3> { 320, 620, 20 }));
}

TEST (Editor, AnOrderEntryOutsideTheModulesKeepsItsTitleAndSlot)
{
    ChannelStripAudioProcessor strip;
    auto editor = openEditor (strip);
    auto& ui = editor->getUI();

    ui.showOrder ({ 1, 0, 2 });
    ui.showOrder ({ 2, 7, -1 });

    EXPECT_EQ (titles (ui), "EQ PRE EQ");
    EXPECT_EQ (ui.getSlotOf (preampSlot), 1);
    EXPECT_EQ (ui.getSlotOf (compressorSlot), 0);
    EXPECT_EQ (ui.getSlotOf (eqSlot), 0);
}

TEST (Editor, ArrowsAreHalfOpaqueBrighterUnderTheMouseAndFullWhilePressed)
{
    ChannelStripAudioProcessor strip;
    auto editor = openEditor (strip);
    auto& button = arrow (editor->getUI(), "slot0Right");

    // The brightest pixel of the arrow's white shape gives its opacity.
    const auto opacity = [&]
    {
        const auto image = panelharness::snapshot (button, 2.0f);
        int alpha = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                alpha = std::max (alpha, (int) image.getPixelAt (x, y).getAlpha());
        return alpha / 255.0f;
    };

    const std::pair<juce::Button::ButtonState, float> states[] {
        { juce::Button::buttonNormal, 0.5f }, { juce::Button::buttonOver, 0.75f }, { juce::Button::buttonDown, 1.0f },
    };
    for (const auto& [state, expected] : states)
    {
        button.setState (state);
        EXPECT_NEAR (opacity(), expected, 0.02f) << (int) state;
    }
}

//==============================================================================
TEST (VersionCheck, ReadsTheVersionOfTheDocument)
{
    struct Case
    {
        juce::String document, running, expected;
    };
    const Case cases[] {
        { versionDocument ("1.0.6"), "1.0.5", "1.0.6" },
        { versionDocument ("1.0.4"), "1.0.5", "1.0.4" },
        { versionDocument ("1.0.5"), "1.0.5", "" },
        { versionDocument ("1.1.0-RC"), "1.1.0-rc", "" }, // letter case is ignored
        { "not a document", "1.0.5", "" },
        { "<Versions><Other>1.0.6</Other></Versions>", "1.0.5", "" },
        { "", "1.0.5", "" },
        // Only text that looks like a version, whitespace around it trimmed.
        { versionDocument (" \n\t1.0.6 \n"), "1.0.5", "1.0.6" },
        { versionDocument ("v2-beta.3"), "1.0.5", "v2-beta.3" },
        { versionDocument (juce::String::repeatedString ("9", 32)), "1.0.5", juce::String::repeatedString ("9", 32) },
        { versionDocument (juce::String::repeatedString ("9", 33)), "1.0.5", "" },
        { versionDocument (""), "1.0.5", "" },
        { versionDocument ("  "), "1.0.5", "" },
        { versionDocument ("1.0 .6"), "1.0.5", "" },
        { versionDocument ("-1.0.6"), "1.0.5", "" },
        { versionDocument (".1"), "1.0.5", "" },
        { versionDocument ("1.0.6_1"), "1.0.5", "" },
        { versionDocument ("&lt;b&gt;1.0.6&lt;/b&gt;"), "1.0.5", "" },
        { versionDocument ("<![CDATA[<img src=x>]]>"), "1.0.5", "" },
        { versionDocument ("1.0&#27;.6"), "1.0.5", "" },
        { versionDocument (juce::String::fromUTF8 ("1.0.6-b\xc3\xaata")), "1.0.5", "" },
        // A document of up to maxDocumentBytes bytes of UTF-8 is read, a longer
        // one not at all, even where its characters are fewer.
        { paddedTo (versionDocument ("1.0.6"), VersionCheck::maxDocumentBytes), "1.0.5", "1.0.6" },
        { paddedTo (versionDocument ("1.0.6"), VersionCheck::maxDocumentBytes + 1), "1.0.5", "" },
        { paddedTo (versionDocument ("1.0.6"), VersionCheck::maxDocumentBytes + 1, juce::String::fromUTF8 ("\xc3\xa9")), "1.0.5", "" },
        // What JUCE's parser mishandles is not read, even where it would give
        // "1.0.6": a document type declaration (its entities), a processing
        // instruction past the XML declaration (one before text loops for
        // ever), references cut short (read past the end of the text).
        // Whole references are read.
        { "<!DOCTYPE Versions [<!ENTITY v \"1.0.6\">]><Versions><Trivanta>&v;</Trivanta></Versions>", "1.0.5", "" },
        { "<?xml version=\"1.0\"?><Versions><?p?><Trivanta>1.0.6</Trivanta></Versions>", "1.0.5", "" },
        { "<Versions><Trivanta>1.0.6</Trivanta>&#x1", "1.0.5", "" },
        { "<Versions><Trivanta>1.0.6</Trivanta>&<a>&#x;</Versions>", "1.0.5", "" },
        { "<Versions><Note a=\"&quot;\">R&amp;D &#38;&#x26;</Note><Trivanta>1.0.6</Trivanta></Versions>", "1.0.5", "1.0.6" },
        // Bytes as the check makes them text: an overlong form (U+025A in
        // three bytes) overruns JUCE's string copies, so it is not read;
        // the same text in its two bytes is.
        { asReceived ("<Versions><Trivanta>1.0.6</Trivanta><Note>\xe0\x89\x9a</Note></Versions>"), "1.0.5", "" },
        { asReceived ("<Versions><Trivanta>1.0.6</Trivanta><Note>\xc9\x9a</Note></Versions>"), "1.0.5", "1.0.6" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (VersionCheck::otherVersionIn (c.document, c.running), c.expected) << c.document;
}

/** The editor's notice as the server's answer makes it. */
TEST (VersionCheck, NoticeShowsWhenTheServerNamesAnotherVersion)
{
    const std::pair<juce::String, juce::String> cases[] {
        { versionDocument ("1.0.6"), "version 1.0.6 available" },
        { versionDocument ("1.0.5"), "" },
        { versionDocument ("1.0.4"), "version 1.0.4 available" },
        { "garbage, not XML", "" },
        { "<Versions><Other>1.0.6</Other></Versions>", "" },
    };

    for (const auto& [document, expected] : cases)
    {
        LocalServer server (document);
        ASSERT_TRUE (server.isListening());
        const ScopedVersionAddress pointAt (server.address());

        ChannelStripAudioProcessor strip;
        auto editor = openEditor (strip);
        auto& notice = panelharness::child<juce::Button> (editor->getUI(), "updateNotice");

        ASSERT_TRUE (runMessageLoopUntil ([&] { return editor->getUI().hasCheckedVersion(); }, 8000)) << document;
        runMessageLoop (100); // the result is delivered through the message loop
        EXPECT_EQ (server.requestsSeen(), 1) << document;

        if (expected.isEmpty())
            EXPECT_FALSE (notice.isVisible()) << document;
        else
        {
            EXPECT_TRUE (notice.isVisible()) << document;
            EXPECT_EQ (notice.getButtonText(), expected);
        }
    }
}

/** An answer up to the limit is read whole, announced or not; a longer one is
    dropped, though it starts with a good document, and the reader hangs up
    rather than take it all in. The check ends either way. */
TEST (VersionCheck, ReadsAnAnswerUpToTheLimitAndDropsALongerOne)
{
    using Length = LocalServer::Length;
    const juce::int64 limit = VersionCheck::maxDocumentBytes, farOver = juce::int64 { 64 } << 20;
    const struct Case
    {
        Length length;
        juce::int64 bytes;
        bool shown;
    } cases[] {
        { Length::announced, limit, true },
        { Length::unannounced, limit, true },
        { Length::announced, limit + 1, false },
        { Length::unannounced, limit + 1, false },
        { Length::unannounced, farOver, false },
    };

    for (const auto& c : cases)
    {
        const auto what = juce::String (c.bytes) + (c.length == Length::announced ? " bytes, announced" : " bytes");
        LocalServer server (versionDocument ("1.0.6"), 0, c.length, c.bytes);
        ASSERT_TRUE (server.isListening());
        const ScopedVersionAddress pointAt (server.address());

        ChannelStripAudioProcessor strip;
        auto editor = openEditor (strip);

        ASSERT_TRUE (runMessageLoopUntil ([&] { return editor->getUI().hasCheckedVersion(); }, 8000)) << what;
        runMessageLoop (100);
        EXPECT_EQ (server.requestsSeen(), 1) << what;
        EXPECT_EQ (panelharness::child<juce::Button> (editor->getUI(), "updateNotice").isVisible(), c.shown) << what;

        // Hung up on: what the server got out is what sockets buffer, not the lot.
        if (c.bytes == farOver)
        {
            EXPECT_LT (server.bodyBytesSent(), farOver / 2) << what;
        }
    }
}

TEST (VersionCheck, NoServerLeavesTheNoticeHidden)
{
    juce::URL closedPort;
    {
        LocalServer server ("");
        closedPort = server.address();
    }
    const ScopedVersionAddress pointAt (closedPort);

    ChannelStripAudioProcessor strip;
    auto editor = openEditor (strip);

    ASSERT_TRUE (runMessageLoopUntil ([&] { return editor->getUI().hasCheckedVersion(); }, 8000));
    runMessageLoop (100);
    EXPECT_FALSE (panelharness::child<juce::Button> (editor->getUI(), "updateNotice").isVisible());
}

TEST (VersionCheck, EditorStaysResponsiveWhileTheServerIsSlow)
{
    LocalServer server (versionDocument ("1.0.6"), 1500);
    const ScopedVersionAddress pointAt (server.address());

    ChannelStripAudioProcessor strip;
    auto editor = openEditor (strip);
    auto& ui = editor->getUI();

    ASSERT_TRUE (runMessageLoopUntil ([&] { return server.requestsSeen() > 0; }, 5000));

    // While the server holds its answer, the window keeps reacting: slices of
    // the message loop return on time and the order refresh still runs.
    strip.setParameterValue (orderIndex, 0.4f);
    juce::uint32 longestSlice = 0;
    bool moved = false;
    while (server.answersSent() == 0)
    {
        const auto start = juce::Time::getMillisecondCounter();
        runMessageLoop (10);
        longestSlice = std::max (longestSlice, juce::Time::getMillisecondCounter() - start);
        moved = moved || panelXs (ui)[0] == 320;
    }
    EXPECT_LT (longestSlice, 200u);
    EXPECT_TRUE (moved);

    EXPECT_TRUE (runMessageLoopUntil ([&] { return panelharness::child<juce::Button> (ui, "updateNotice").isVisible(); }, 5000));
}

TEST (VersionCheck, ClosingTheWindowDuringACheckIsQuickAndClean)
{
    {
        // The server is still holding its answer when the window closes.
        LocalServer server (versionDocument ("1.0.6"), 20000);
        const ScopedVersionAddress pointAt (server.address());

        ChannelStripAudioProcessor strip;
        auto editor = openEditor (strip);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return server.requestsSeen() > 0; }, 5000));

        const auto start = juce::Time::getMillisecondCounter();
        editor.reset();
        EXPECT_LT (juce::Time::getMillisecondCounter() - start, 2000u);
        runMessageLoop (100);
    }
    {
        // The answer is already waiting in the message queue when the window
        // closes: it must be dropped, not delivered to a closed window.
        LocalServer server (versionDocument ("1.0.6"));
        const ScopedVersionAddress pointAt (server.address());

        ChannelStripAudioProcessor strip;
        auto editor = openEditor (strip);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return server.answersSent() > 0; }, 5000));
        while (! editor->getUI().hasCheckedVersion())
            juce::Thread::sleep (5);
        juce::Thread::sleep (100);

        editor.reset();
        runMessageLoop (100);
    }
}

/** The notice is drawn where the layout puts it, inside the window, at 100 %
    and 200 %, and changes nothing else on the picture. */
TEST (VersionCheck, TheNoticeIsDrawnInItsPlaceAndNowhereElse)
{
    LocalServer server (versionDocument ("1.0.6"));
    const ScopedVersionAddress pointAt (server.address());

    ChannelStripAudioProcessor strip;
    auto editor = openEditor (strip);
    auto& notice = panelharness::child<juce::Button> (editor->getUI(), "updateNotice");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return notice.isVisible(); }, 8000));

    const auto area = editor->getLocalArea (&notice, notice.getLocalBounds());
    EXPECT_TRUE (editor->getLocalBounds().contains (area)) << area.toString();

    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto shown = panelharness::snapshot (*editor, scale);
        notice.setVisible (false);
        const auto hidden = panelharness::snapshot (*editor, scale);
        notice.setVisible (true);

        const auto inside = (area.toFloat() * scale).getSmallestIntegerContainer();
        int changedInside = 0, changedOutside = 0;
        for (int y = 0; y < shown.getHeight(); ++y)
            for (int x = 0; x < shown.getWidth(); ++x)
                if (shown.getPixelAt (x, y) != hidden.getPixelAt (x, y))
                    ++(inside.contains (x, y) ? changedInside : changedOutside);

        RecordProperty ("changedInsideAt" + std::to_string ((int) scale), changedInside);
        // Measured: 963 pixels at 100 %, 2879 at 200 %.
        EXPECT_GT (changedInside, inside.getWidth() * inside.getHeight() / 20) << "the text covers a good share of its box";
        EXPECT_EQ (changedOutside, 0);
    }
}
