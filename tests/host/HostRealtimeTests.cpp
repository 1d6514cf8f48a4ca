// The audio thread as a DAW drives the built plug-in: a few hundred blocks through JUCE's VST3 and LV2
// hosting, on a thread of their own, steady or with a knob automated by the host. The processor's own
// real-time tests call processBlock directly and never see the format wrappers.
//
// Only the plug-in's side is counted. JUCE's hosting is compiled into this executable and allocates in
// its own callback (the VST3 host's channel vectors grow in the first one, the LV2 host's message
// buffer now and then): allocations and frees whose calling code lies in this executable are left out.
// So is the thread's first callback: glibc gives a dlopen'ed module its thread-local block on its first
// use on each thread, one allocation per thread (the plug-in's drift generator, JUCE's VST3 wrapper).

#include "HostTestSupport.h"
#include "support/AllocationCounter.h"

#include <dlfcn.h>
#include <link.h>

#include <array>
#include <cmath>
#include <ostream>
#include <string>
#include <thread>
#include <utility>

using hosttest::Kind;

namespace
{
struct Drive
{
    Kind kind;
    bool doublePrecision;
    bool automated; // the host moves a band gain in every callback, as automation playback does
};

std::ostream& operator<< (std::ostream& out, const Drive& d)
{
    return out << hosttest::kindName (d.kind) << (d.doublePrecision ? " double" : " float")
               << (d.automated ? " automated" : " steady");
}

struct Seen
{
    std::int64_t allocations = 0, frees = 0;
    int blocksThatAllocated = 0;
    int firstBlock = -1; // the first block that allocated or freed
    const void* firstCaller = nullptr;
};

// Names the module holding a code address, with the offset addr2line takes (and the nearest exported
// symbol, if any).
std::string whereIs (const void* address)
{
    Dl_info info{};
    if (address == nullptr || dladdr (address, &info) == 0 || info.dli_fname == nullptr)
        return "(no caller recorded)";
    std::string text =
        juce::File (info.dli_fname).getFileName().toStdString() + " +0x" +
        juce::String::toHexString ((juce::pointer_sized_int)address - (juce::pointer_sized_int)info.dli_fbase)
            .toStdString();
    if (info.dli_sname != nullptr)
        text += std::string (" near ") + info.dli_sname;
    return text;
}

// The code segments of this executable, where the host kit's JUCE lives.
void excludeThisExecutable()
{
    std::pair<const char*, const char*> range{};
    dl_iterate_phdr (
        [] (dl_phdr_info* info, size_t, void* data)
        {
            auto& found = *static_cast<std::pair<const char*, const char*>*> (data);
            for (int i = 0; i < info->dlpi_phnum; ++i)
            {
                const auto& segment = info->dlpi_phdr[i];
                if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0)
                    continue;
                const auto* first = reinterpret_cast<const char*> (info->dlpi_addr + segment.p_vaddr);
                if (found.first == nullptr || first < found.first)
                    found.first = first;
                if (first + segment.p_memsz > found.second)
                    found.second = first + segment.p_memsz;
            }
            return 1; // the first object listed is the executable
        },
        &range);
    testsupport::excludeCallersIn (range.first, range.second);
}

constexpr int blockCount = 300;
constexpr int blockSize = 512;
const std::array<int, 4> blockLengths{ blockSize, 64, 1, 333 };
constexpr double sampleRate = 48000.0;

template <typename Sample>
Seen runAudioThread (juce::AudioPluginInstance& plugin, juce::AudioProcessorParameter* automated)
{
    Seen seen;
    std::thread audio (
        [&]
        {
            // Sized before the first callback, as a host does.
            juce::AudioBuffer<Sample> buffer (
                juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()),
                blockSize);
            juce::MidiBuffer midi;
            double phase = 0.0;
            for (int b = 0; b < blockCount; ++b)
            {
                // Hosts split their cycles (at automation points, loop ends): lengths vary up to the
                // prepared size.
                const int length = blockLengths[(size_t)b % blockLengths.size()];
                juce::AudioBuffer<Sample> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(),
                                                 length);
                for (int i = 0; i < length; ++i, phase += 1000.0 / sampleRate)
                    for (int ch = 0; ch < block.getNumChannels(); ++ch)
                        block.setSample (
                            ch, i, (Sample)(0.1 * std::sin (juce::MathConstants<double>::twoPi * phase)));

                const auto callback = [&]
                {
                    if (automated != nullptr)
                        automated->setValue ((float)(b % 100) / 99.0f);
                    plugin.processBlock (block, midi);
                };
                if (b == 0)
                {
                    callback();
                    continue;
                }
                testsupport::ScopedActivityWatch watch;
                callback();
                const auto counts = watch.counts();

                if (counts.allocations + counts.frees > 0)
                {
                    if (seen.firstBlock < 0)
                    {
                        seen.firstBlock = b;
                        seen.firstCaller = counts.firstAllocationCaller;
                    }
                    seen.allocations += counts.allocations;
                    seen.frees += counts.frees;
                    seen.blocksThatAllocated += counts.allocations > 0 ? 1 : 0;
                }
            }
        });
    audio.join();
    return seen;
}

class HostRealtime : public ::testing::TestWithParam<Drive>
{
};

TEST_P (HostRealtime, AudioThreadNeverAllocatesOrFrees)
{
    if (!testsupport::callersKnown())
        GTEST_SKIP() << "a sanitizer's allocator hides which code allocates";
    const auto drive = GetParam();
    Z517_LOAD_OR_FAIL (plugin, drive.kind, sampleRate, blockSize);
    auto& instance = plugin.instance();

    instance.releaseResources();
    if (drive.doublePrecision)
    {
        ASSERT_TRUE (instance.supportsDoublePrecisionProcessing());
        instance.setProcessingPrecision (juce::AudioProcessor::doublePrecision);
    }
    instance.setNonRealtime (false);
    instance.setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance.prepareToPlay (sampleRate, blockSize);

    juce::AudioProcessorParameter* gain = nullptr;
    if (drive.automated)
    {
        gain = hostkit::findParameter (instance, "kv_z517_eq3gain_sldr");
        ASSERT_NE (gain, nullptr);
    }

    excludeThisExecutable();
    const auto seen = drive.doublePrecision ? runAudioThread<double> (instance, gain)
                                            : runAudioThread<float> (instance, gain);
    testsupport::excludeCallersIn (nullptr, nullptr);
    instance.releaseResources();

    EXPECT_EQ (seen.allocations, 0) << seen.blocksThatAllocated << " of " << blockCount - 1
                                    << " callbacks allocated, the first in block " << seen.firstBlock
                                    << ", from " << whereIs (seen.firstCaller);
    EXPECT_EQ (seen.frees, 0) << "the first in block " << seen.firstBlock;
}

INSTANTIATE_TEST_SUITE_P (Formats, HostRealtime,
                          ::testing::Values (Drive{ Kind::vst3, false, false },
                                             Drive{ Kind::vst3, false, true },
                                             Drive{ Kind::vst3, true, true },
                                             Drive{ Kind::lv2, false, false },
                                             Drive{ Kind::lv2, false, true }));
} // namespace
