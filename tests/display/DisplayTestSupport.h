#pragma once

#include "display/IRGraph.h"
#include "presets/GlobalSettings.h"
#include "processor/PluginProcessor.h"
#include "support/TestHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace displaytest
{
inline IRGraph::CurveProvider processorProvider (PluginProcessor& p)
{
    return IRGraph::processorCurveProvider (p);
}

// A provider whose answer the test sets.
struct FakeCurve
{
    std::vector<double> magnitudes;
    int calls = 0;
    IRGraph::CurveProvider provider()
    {
        return [this]
        {
            ++calls;
            return magnitudes;
        };
    }
};

// A prepared processor and the curve view on it at design size, settings at their defaults.
struct ViewFixture
{
    explicit ViewFixture (double rate = 48000.0, bool prepare = true, IRGraph::CurveProvider provider = {})
    {
        GlobalUiSettings::restoreDefaults();
        if (prepare)
        {
            host.prepare (rate, 512);
            host.settleCurve();
        }
        auto& p = host.processor();
        view = std::make_unique<IRGraph> (p, provider ? std::move (provider) : processorProvider (p));
        view->setSampleRate ((float)p.editorSampleRate.load());
        view->setVisible (true);
        view->setBounds (0, 0, 720, 689);
    }

    ~ViewFixture()
    {
        view.reset();
        GlobalUiSettings::restoreDefaults();
    }

    PluginProcessor& processor() { return host.processor(); }

    testsupport::TestHost host;
    std::unique_ptr<IRGraph> view;
};

// Writes the image as a PNG into the build folder's snapshots/display folder (nothing when the tests run
// outside CTest without Z517_TEST_BUILD_DIR).
inline void writeSnapshot (const juce::Image& image, const juce::String& name)
{
    const juce::File root (juce::SystemStats::getEnvironmentVariable ("Z517_TEST_BUILD_DIR", {}));
    if (root == juce::File() || ! root.isDirectory())
        return;
    auto folder = root.getChildFile ("snapshots").getChildFile ("display");
    folder.createDirectory();
    auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    png.writeImageToStream (image, out);
}

inline juce::Image snapshot (juce::Component& c, float scale = 1.0f)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, scale);
}
} // namespace displaytest
