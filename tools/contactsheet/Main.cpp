// Writes a contact sheet of the window's pictures: every widget in every
// state, the LEDs and arrows, and the three faceplates, as a PNG; or, with
// --pictures, the panels and the window in the states worth looking at, one
// PNG each, into a folder.
//
//   trivanta-contact-sheet OUT.png [--scale S]     (S = 1 or 2, default 1)
//   trivanta-contact-sheet --pictures FOLDER       (panels, window sizes, notice, focus, readout, menu)
//
// It draws the real widgets and panels, so the pictures show what a host
// shows. Both need a display (xvfb-run -a on a machine without one).

#include "Pictures.h"

#include "editor/Artwork.h"
#include "editor/VantorWidgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <memory>
#include <vector>

namespace
{
using trivanta::artwork::Picture;

/** A row caption, then a run of components left to right. */
class Sheet : public juce::Component
{
public:
    // Rows are placed in construction order by a running x/y cursor, and each addRow closes the
    // previous row, so setSize must come after the last item.
    Sheet()
    {
        addRow ("Knob 0 / 0.25 / 0.5 / 0.75 / 1");
        for (double v : { 0.0, 0.25, 0.5, 0.75, 1.0 })
        {
            // With dontSendNotification, setting the value fires no listener callbacks; the five
            // values step the knob across its range in quarters.
            auto& knob = add<trivanta::VantorKnob> (84, 84);
            knob.setValue (v, juce::dontSendNotification);
        }

        addRow ("Switch down / centre / up");
        for (double v : { 0.0, 0.5, 1.0 })
        {
            // The value 0.5 draws the switch in its centre position.
            auto& toggle = add<trivanta::VantorSwitch> (40, 47);
            toggle.setValue (v, juce::dontSendNotification);
        }

        addRow ("Lamps off / on: yellow, red, green, blue; link off / on");
        // Each pair shows the button off, then on.
        addPair<trivanta::VantorYellowButton> (60);
        addPair<trivanta::VantorRedButton> (60);
        addPair<trivanta::VantorGreenButton> (60);
        addPair<trivanta::VantorBlueButton> (60);
        addPair<trivanta::LinkButton> (15);

        addRow ("LEDs green / yellow / red; arrows left / right");
        for (auto picture : { Picture::greenLed, Picture::yellowLed, Picture::redLed })
            addPicture (picture, 17, 17);
        for (auto picture : { Picture::arrowLeft, Picture::arrowRight })
            addPicture (picture, 19, 10);

        addRow ("Faceplates: preamp, compressor, EQ; mid/side legend");
        // The left half gets a zero gap so that each faceplate's two halves sit flush as one
        // plate.
        for (auto [left, right] : { std::pair (Picture::preampLeft, Picture::preampRight),
                                    std::pair (Picture::compressorLeft, Picture::compressorRight),
                                    std::pair (Picture::eqLeft, Picture::eqRight) })
        {
            addPicture (left, 150, 525, 0);
            addPicture (right, 150, 525);
        }
        addPicture (Picture::midSideLegend, 140, 95);

        // The height is the last row's top plus its tallest item plus a margin; with a 525-pixel
        // faceplate row starting at y, that is y + 541.
        setSize (width, y + rowHeight + margin);
    }

    void paint (juce::Graphics& g) override
    {
        // Captions are drawn in the sheet's own paint, which runs before its children paint over
        // it.
        g.fillAll (juce::Colour (0xff2b2c30));
        g.setColour (juce::Colours::white.withAlpha (0.7f));
        g.setFont (13.0f);
        for (const auto& caption : captions)
            g.drawText (caption.text, caption.area, juce::Justification::centredLeft);
    }

private:
    struct Caption { juce::String text; juce::Rectangle<int> area; };

    /** Shows a picture at its display size, as a panel's ImageButton would. */
    struct PictureView : juce::Component
    {
        explicit PictureView (Picture p) : image (trivanta::artwork::get (p)) {}
        void paint (juce::Graphics& g) override
        {
            g.setColour (juce::Colours::black);
            // Drawing into the bounds scales the image to whatever size addPicture gave the view,
            // so w and h set the display size.
            g.drawImage (image, getLocalBounds().toFloat());
        }
        juce::Image image;
    };

    void addRow (const juce::String& text)
    {
        // x is past the margin only once something has been placed, so the first row starts at the
        // top margin without an extra gap.
        if (x > margin)
            y += rowHeight + margin;
        captions.push_back ({ text, { margin, y, 900, 20 } });
        // The caption strip is 20 pixels high, and advancing by 24 leaves 4 pixels before the
        // row's items.
        y += 24;
        x = margin;
        rowHeight = 0;
    }

    template <typename Type>
    Type& add (int w, int h, int gap = 16)
    {
        // owned keeps every child alive as long as the sheet. The stored pointer is a
        // juce::Component, so the cast back to Type is valid only because Type was just created
        // here.
        auto& c = *owned.emplace_back (std::make_unique<Type>());
        addAndMakeVisible (c);
        c.setBounds (x, y, w, h);
        x += w + gap;
        // The row's tallest item decides how far the next addRow moves y down.
        rowHeight = juce::jmax (rowHeight, h);
        // The widest row sets the sheet's width.
        width = juce::jmax (width, x + margin);
        return static_cast<Type&> (c);
    }

    template <typename Type>
    void addPair (int size)
    {
        // A 4-pixel gap keeps the two buttons of a pair close together, and the second button is
        // switched on.
        add<Type> (size, size, 4);
        add<Type> (size, size).setToggleState (true, juce::dontSendNotification);
    }

    void addPicture (Picture picture, int w, int h, int gap = 16)
    {
        auto& view = *owned.emplace_back (std::make_unique<PictureView> (picture));
        addAndMakeVisible (view);
        view.setBounds (x, y, w, h);
        x += w + gap;
        rowHeight = juce::jmax (rowHeight, h);
        width = juce::jmax (width, x + margin);
    }

    static constexpr int margin = 16;
    int x = margin, y = margin, rowHeight = 0, width = 0;
    std::vector<std::unique_ptr<juce::Component>> owned;
    std::vector<Caption> captions;
};
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    // This mode hands all the work to writePictures and exits with 1 if it returns false.
    if (argc == 3 && juce::String (argv[1]) == "--pictures")
    {
        const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[2]));
        return contactsheet::writePictures (folder, std::cout) ? 0 : 1;
    }

    // Only "OUT.png" or "OUT.png --scale S" are accepted; anything else prints usage and exits
    // with 2.
    if (argc != 2 && ! (argc == 4 && juce::String (argv[2]) == "--scale"))
    {
        std::cerr << "usage: trivanta-contact-sheet OUT.png [--scale S]\n"
                     "       trivanta-contact-sheet --pictures FOLDER   (the panels and the window, one PNG each)\n";
        return 2;
    }

    // getFloatValue returns 0 for text that is not a number, and the range check below rejects
    // that.
    const float scale = argc == 4 ? juce::String (argv[3]).getFloatValue() : 1.0f;
    // The test is written negated so that a NaN scale fails as well.
    if (! (scale >= 0.5f && scale <= 4.0f))
    {
        std::cerr << "trivanta-contact-sheet: the scale must be between 0.5 and 4\n";
        return 2;
    }

    Sheet sheet;
    // The snapshot's pixel size is the bounds times the scale, so a scale of 2 doubles both
    // dimensions.
    const auto image = sheet.createComponentSnapshot (sheet.getLocalBounds(), true, scale);

    const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    // FileOutputStream appends to an existing file, so the old file is deleted first to avoid PNG
    // data being written after stale bytes.
    out.deleteFile();
    juce::FileOutputStream stream (out);
    if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, stream))
    {
        std::cerr << "trivanta-contact-sheet: cannot write " << out.getFullPathName() << "\n";
        return 1;
    }

    // The reported size is in pixels and already includes the scale.
    std::cout << out.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
    return 0;
}
