// Painting of the folder and preset lists: odd sizes paint safely, and the three views are rendered
// into the build folder at 1x and 2x for review.
#include "BankScanTestsSupport.h"

#include "editor/ColourPalette.h"

namespace
{
using namespace banktest;

// Builds a bank with nested folders, an over-long name, empty descriptions and favourites, then
// puts both lists on one component so that a single paint call draws them together. The files are
// on disk before the lists are rebuilt and the scan is adopted. The row counts expected by the
// tests follow from these presets, so adding one that contains "warm" or "deep" changes them.
struct BankListsView : ListsFixture
{
    // Parent of both lists, but not their owner. As a member of the derived fixture it is
    // destroyed before the base members, and a JUCE component releases its children when it goes.
    juce::Component stage;

    BankListsView()
    {
        preset ("Default.Z517Preset");
        preset ("Init Clean.Z517Preset", "Flat start", { "clean" });
        preset ("Bass/Round Low End.Z517Preset", "Warm and round", { "warm", "bass" });
        preset ("Bass/Growl With A Very Long Name That Will Not Fit The Row.Z517Preset", "Growl", { "dark" });
        preset ("Bass/Sub/Deep Sub.Z517Preset", "", { "dark", "sub" });
        preset ("Drums/Kicks/Kick Punch.Z517Preset", "Punch", { "drums" });
        preset ("Drums/Snare Crack.Z517Preset");
        preset ("Vocals/Air Lift.Z517Preset", "Open top", { "vocal", "air" });
        preset ("Vocals/Warm Pad Voice.Z517Preset", "Slow pad", { "pad", "warm" });
        writeFavourites ({ "Bass/Round Low End.Z517Preset", "Vocals/Air Lift.Z517Preset",
                           "Bass/Sub/Deep Sub.Z517Preset" });

        const auto& palette = ColourPalette::instance();
        for (auto* list : { &presetList, &folderList })
        {
            list->setColour (juce::ListBox::backgroundColourId, palette[4]);
            list->setColour (juce::ListBox::outlineColourId, palette[5]);
            list->setOutlineThickness (1);
            stage.addAndMakeVisible (*list);
        }
        // Nine rows of 24 pixels make 216, plus a margin of 8 above and below. Across, 8 + 190 + 8
        // + 486 + 8 gives 700.
        stage.setBounds (0, 0, 700, 24 * 9 + 16);
        folderList.setBounds (8, 8, 190, 24 * 9);
        presetList.setBounds (206, 8, 486, 24 * 9);
        lists->rebuildPresetList();
        adoptScan();
    }

    void render (const juce::String& name)
    {
        // Without this variable the function returns quietly: the tests still check their row
        // counts but write no pictures.
        const auto folderName = juce::SystemStats::getEnvironmentVariable ("Z517_TEST_BUILD_DIR", {});
        if (folderName.isEmpty())
            return;
        for (const auto scale : { 1.0f, 2.0f })
        {
            juce::Image image (juce::Image::ARGB, juce::roundToInt (stage.getWidth() * scale),
                               juce::roundToInt (stage.getHeight() * scale), true);
            {
                juce::Graphics g (image);
                g.fillAll (ColourPalette::instance()[3]);
                g.addTransform (juce::AffineTransform::scale (scale));
                stage.paintEntireComponent (g, true);
            }
            auto file = juce::File (folderName)
                            .getChildFile ("snapshots")
                            .getChildFile ("bank-lists-" + name + "-" + juce::String ((int)scale) + "x.png");
            file.getParentDirectory().createDirectory();
            // A JUCE output stream opens an existing file at its end, so an old picture left in
            // place would get the new one appended to it.
            file.deleteFile();
            juce::FileOutputStream out (file);
            // A failure here leaves only this function; the calling test carries on with its next
            // view.
            ASSERT_TRUE (out.openedOk());
            juce::PNGImageFormat().writeImageToStream (image, out);
        }
    }
};

TEST_F (BankListsView, ThreeViewsRender)
{
    // Folder view: Bass selected, one preset selected, a drop target highlighted.
    lists->selectFolderRow (1);
    folderList.selectRow (3);
    presetList.selectRow (1);
    lists->dropHighlightRow = 6;
    // Bass holds two presets directly. Deep Sub lies one folder further down and is not counted.
    EXPECT_EQ (lists->getNumRows(), 2);
    render ("folder");
    lists->dropHighlightRow = -1;

    lists->showFavorites();
    folderList.selectRow (0);
    presetList.selectRow (0);
    EXPECT_EQ (lists->getNumRows(), 3);
    render ("favorites");

    search ("warm");
    folderList.selectRow (1);
    // "Round Low End" matches through its description and tag, "Warm Pad Voice" through its name
    // and tag; each is listed once.
    EXPECT_EQ (lists->getNumRows(), 2);
    render ("search");
}

TEST_F (BankListsView, RowsPaintSafelyAtOddSizesAndOutsideTheirLists)
{
    search ("a");
    const std::vector<std::pair<int, int>> sizes{ { 0, 0 },    { 1, 1 },    { 3, 2 },   { 40, 7 },
                                                  { 486, 24 }, { 972, 48 }, { 12, 300 } };
    for (const auto& [width, height] : sizes)
    {
        // An image needs at least one pixel each way, so only the image is clamped; the paint
        // calls below still receive the raw size, including 0 by 0.
        juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
        juce::Graphics g (image);
        for (const auto row : { -1, 0, 1, 2, 3, 500, 100000 })
            for (const auto selected : { false, true })
            {
                lists->paintListBoxItem (row, g, width, height, selected);
                lists->catModel.paintListBoxItem (row, g, width, height, selected);
            }
    }

    // A row drawn past the list paints nothing at all.
    juce::Image blank (juce::Image::ARGB, 100, 24, true);
    {
        juce::Graphics g (blank);
        // The row count is the first index past the end. Passing selected as true means a
        // background filled before the range check would leave visible pixels.
        lists->paintListBoxItem (lists->getNumRows(), g, 100, 24, true);
        lists->catModel.paintListBoxItem (lists->catModel.getNumRows(), g, 100, 24, true);
    }
    for (int x = 0; x < 100; x += 7)
        EXPECT_EQ (blank.getPixelAt (x, 12).getAlpha(), 0);
}

TEST_F (BankListsView, FolderLabelTakesAtMostHalfTheRoom)
{
    search ("deep");
    ASSERT_EQ (lists->getNumRows(), 1);
    // Rendered at a narrow width: the label's ink must stay within the right half of the room.
    const int width = 120, height = 24;
    juce::Image image (juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g (image);
        lists->paintListBoxItem (0, g, width, height, false);
    }
    const auto m = 3, side = 18;
    const auto x0 = side + 7 + m; // round (7.2) = 7
    const auto room = width - 5 - x0;
    // With these numbers x0 is 28, room is 120 - 5 - 28 = 87, and the label starts at 115 - 43 =
    // 72. The checks below allow one pixel of slack on either side.
    const auto labelLeft = width - 5 - room / 2;
    // Label colour 22 (grey) never appears left of its rectangle; the name (colour 21) never right of it.
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
        {
            // Untouched pixels are transparent and soft glyph edges are faint, so only nearly
            // solid ink is judged by its colour.
            const auto c = image.getPixelAt (x, y);
            if (c.getAlpha() < 200 || x < x0)
                continue;
            const auto grey = c.getRed() < 0xb0;
            if (grey)
                EXPECT_GE (x, labelLeft - 1) << x << "," << y;
            else
                EXPECT_LT (x, labelLeft + 1) << x << "," << y;
        }
}
} // namespace
