#include "HostKit.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>

namespace hostkit
{
namespace
{
// The host's JUCE reports its assertions through juce::Logger (a plug-in's JUCE has its own). One is
// expected and harmless: a JUCE VST3 plug-in on Linux with no editor open runs its own message thread
// and asks for restarts (a new latency, say) from there, which JUCE's host asserts on and then handles
// (juce_VST3PluginFormat.cpp, VST3HostContext::restartComponent, in JUCE 7.0.5). That one is noted
// once; every other assertion is written out as JUCE writes it.
class HostLogger : public juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        // The match covers the whole text with its line number, so the same assertion from a JUCE
        // with other line numbers is printed like any other message.
        if (message == "JUCE Assertion failure in juce_VST3PluginFormat.cpp:3635")
        {
            // Messages can arrive on several threads; the atomic exchange lets exactly one of them
            // print the note.
            if (!restartNoted.exchange (true))
                std::cerr << "note: the plug-in asked for a restart from its own message thread" << std::endl;
            return;
        }
        std::cerr << message << std::endl;
    }

    std::atomic<bool> restartNoted{ false };
};

void installHostLogger()
{
    // The static gives one logger per process, however many loaders are made. A logger that is
    // already installed stays in place.
    static auto* logger = new HostLogger(); // never deleted: JUCE may log until the very end
    if (juce::Logger::getCurrentLogger() == nullptr)
        juce::Logger::setCurrentLogger (logger);
}

void pumpMessages (int milliseconds)
{
    // The dispatch loop may run only on the message thread. Elsewhere, or with no message manager,
    // this returns at once without waiting, so callers must not rely on it as a delay.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm != nullptr && mm->isThisTheMessageThread())
        mm->runDispatchLoopUntil (milliseconds);
}

void runSilentBlocks (juce::AudioPluginInstance& plugin, int blockSize, int numBlocks)
{
    // processBlock() works in place, so the buffer must hold the larger of the two sides: a
    // plug-in with one input and two outputs needs two channels.
    juce::AudioBuffer<float> buffer (
        juce::jmax (1, plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < numBlocks; ++i)
    {
        // The previous block left its output here, which would otherwise be fed back in as input.
        buffer.clear();
        midi.clear();
        plugin.processBlock (buffer, midi);
    }
}

juce::File absoluteFile (const juce::String& path)
{
    // juce::File expects absolute paths, so a relative one is resolved against the working
    // directory first.
    if (juce::File::isAbsolutePath (path))
        return juce::File (path);
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// JUCE's LV2 host gives no version; the bundle's release revision is the one a user knows.
juce::String lv2BundleRevision (const juce::File& bundle)
{
    // Looks at the .ttl files directly in the bundle, not in subfolders, and the first one with a
    // quoted revision wins.
    for (const auto& entry : juce::RangedDirectoryIterator (bundle, false, "*.ttl"))
    {
        const auto text = entry.getFile().loadFileAsString();
        const auto at = text.indexOf ("doap:revision");
        if (at < 0)
            continue;
        // For doap:revision "1.2" this takes the text between the next two quotes, 1.2. If either
        // quote is missing, `close` is -1 and cannot exceed `open`, so the search goes on with the
        // next file.
        const auto open = text.indexOfChar (at, '"');
        const auto close = open < 0 ? -1 : text.indexOfChar (open + 1, '"');
        if (close > open)
            return text.substring (open + 1, close);
    }
    return {};
}

// The URI of the bundle's plug-in: the subject written before "a lv2:Plugin" in its manifest.
juce::String lv2BundlePluginUri (const juce::File& bundle)
{
    const auto text = bundle.getChildFile ("manifest.ttl").loadFileAsString();
    // Only the first mention counts, so a bundle with several plug-ins yields the URI of the
    // first. The last pair of angle brackets before that mention encloses it; the `close < open`
    // test rejects a bracket that was opened but not closed.
    const auto at = text.indexOf ("lv2:Plugin");
    if (at < 0)
        return {};
    const auto head = text.substring (0, at);
    const auto open = head.lastIndexOfChar ('<');
    const auto close = head.lastIndexOfChar ('>');
    if (open < 0 || close < open)
        return {};
    return head.substring (open + 1, close).trim();
}

juce::String layoutName (const juce::AudioChannelSet& set)
{
    if (set.isDisabled())
        return "none";
    if (set == juce::AudioChannelSet::mono())
        return "mono";
    if (set == juce::AudioChannelSet::stereo())
        return "stereo";
    if (set == juce::AudioChannelSet::create5point1())
        return "5.1";
    return set.getDescription();
}

juce::String vst3IdOf (const juce::String& stringId)
{
    // JUCE's VST3 client derives the ParamID from the string id's hash, top bit cleared.
    const auto hash = static_cast<juce::uint32> (stringId.hashCode()) & 0x7fffffffu;
    // Printed as an unsigned decimal to compare with the ids findParameter() reads: a hash of -1
    // becomes 2147483647.
    return juce::String (hash);
}
} // namespace

//==============================================================================
PluginLoader::PluginLoader()
    : vst3 (std::make_unique<juce::VST3PluginFormat>())
{
    installHostLogger();
}

PluginLoader::~PluginLoader()
{
    lv2Formats.clear();
    // An empty File means that no LV2 bundle was ever requested. The `false` keeps the deletion
    // from following symbolic links, which matters because the folder holds links to the user's
    // own bundles.
    if (scratch != juce::File())
        scratch.deleteRecursively (false);
}

PluginLoader::Loaded PluginLoader::load (const juce::String& path, double sampleRate, int blockSize)
{
    const auto file = absoluteFile (path.trim());
    if (!file.exists())
        return { nullptr, {}, "no such file or folder: " + file.getFullPathName() };

    // Lower case is used for the test only, so .VST3 is accepted too. A folder with another name
    // still counts as LV2 if it holds a manifest.
    const auto name = file.getFileName().toLowerCase();
    if (name.endsWith (".vst3"))
        return loadVst3 (file, sampleRate, blockSize);
    if (name.endsWith (".lv2") || (file.isDirectory() && file.getChildFile ("manifest.ttl").existsAsFile()))
        return loadLv2 (file, sampleRate, blockSize);

    return { nullptr, {}, "not a .vst3 bundle or an LV2 bundle folder: " + file.getFullPathName() };
}

PluginLoader::Loaded PluginLoader::loadVst3 (const juce::File& bundle, double sampleRate, int blockSize)
{
    Loaded result;
    juce::OwnedArray<juce::PluginDescription> found;
    vst3->findAllTypesForFile (found, bundle.getFullPathName());
    if (found.isEmpty())
    {
        result.error = "no VST3 plug-in found in " + bundle.getFullPathName();
        return result;
    }

    // A bundle can contain several plug-ins; the first one found is used.
    result.description = *found.getFirst();
    juce::String error;
    result.instance = vst3->createInstanceFromDescription (result.description, sampleRate, blockSize, error);
    if (result.instance == nullptr)
        result.error = error.isNotEmpty() ? error : "the VST3 plug-in could not be created";
    return result;
}

PluginLoader::Loaded PluginLoader::loadLv2 (const juce::File& bundle, double sampleRate, int blockSize)
{
    Loaded result;
    if (!bundle.getChildFile ("manifest.ttl").existsAsFile())
    {
        result.error = "no manifest.ttl in LV2 bundle " + bundle.getFullPathName();
        return result;
    }

    if (scratch == juce::File())
    {
        // mkdtemp picks and creates the name in one step: loaders in other processes (parallel test
        // runs) never share or delete each other's folder.
        auto path = juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getChildFile ("z517-host-lv2-XXXXXX")
                        .getFullPathName()
                        .toStdString();
        if (mkdtemp (path.data()) == nullptr)
        {
            result.error = "cannot create a folder like " + juce::String (path);
            return result;
        }
        scratch = juce::File (path);
    }

    const auto folder = scratch.getChildFile (juce::String ((int)lv2Formats.size()));
    const auto link = folder.getChildFile (bundle.getFileName());
    if (!folder.createDirectory() || !bundle.createSymbolicLink (link, true))
    {
        result.error = "cannot link " + bundle.getFullPathName() + " into " + folder.getFullPathName();
        return result;
    }

    const auto uri = lv2BundlePluginUri (bundle);
    if (uri.isEmpty())
    {
        result.error = "no plug-in URI in " + bundle.getChildFile ("manifest.ttl").getFullPathName();
        return result;
    }

    // JUCE's LV2 format loads ~/.lv2, /usr/lib/lv2 and /usr/local/lib/lv2 as it is made, and lilv keeps
    // the first bundle it meets for a URI: an installed copy would shadow the bundle asked for. HOME
    // points at an empty folder meanwhile, which leaves ~/.lv2 out.
    std::unique_ptr<juce::LV2PluginFormat> format;
    {
        const char* home = std::getenv ("HOME");
        const std::string savedHome = home != nullptr ? home : "";
        const auto emptyHome = scratch.getChildFile ("home");
        emptyHome.createDirectory();
        setenv ("HOME", emptyHome.getFullPathName().toRawUTF8(), 1);
        format = std::make_unique<juce::LV2PluginFormat>();
        if (home != nullptr)
            setenv ("HOME", savedHome.c_str(), 1);
        else
            unsetenv ("HOME");
    }

    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, uri);
    if (!found.isEmpty())
    {
        // Already loaded from a system folder: fine when that is where the bundle asked for lies.
        const auto parent = bundle.getLinkedTarget().getParentDirectory().getFullPathName();
        const juce::StringArray systemFolders{ "/usr/lib/lv2", "/usr/local/lib/lv2", "/usr/lib64/lv2",
                                               "/usr/local/lib64/lv2" };
        if (!systemFolders.contains (parent))
        {
            result.error = "another LV2 bundle in /usr/lib/lv2 or /usr/local/lib/lv2 has the URI " + uri +
                           "; a JUCE host would load that one";
            return result;
        }
    }
    else
    {
        format->searchPathsForPlugins (juce::FileSearchPath (folder.getFullPathName()), true);
        format->findAllTypesForFile (found, uri);
    }
    if (found.isEmpty())
    {
        result.error = "the LV2 plug-in " + uri + " in " + bundle.getFullPathName() + " could not be loaded";
        return result;
    }

    result.description = *found.getFirst();
    result.description.version = lv2BundleRevision (bundle);

    juce::String error;
    result.instance =
        format->createInstanceFromDescription (result.description, sampleRate, blockSize, error);
    if (result.instance == nullptr)
        result.error = error.isNotEmpty() ? error : "the LV2 plug-in could not be created";

    lv2Formats.push_back (std::move (format));
    return result;
}

//==============================================================================
Format formatOf (const juce::AudioPluginInstance& plugin)
{
    const auto name = plugin.getPluginDescription().pluginFormatName;
    if (name == juce::VST3PluginFormat::getFormatName())
        return Format::vst3;
    if (name == juce::LV2PluginFormat::getFormatName())
        return Format::lv2;
    return Format::unknown;
}

juce::String formatName (Format format)
{
    switch (format)
    {
        case Format::vst3:
            return "VST3";
        case Format::lv2:
            return "LV2";
        case Format::unknown:
            // There is no default case, so a compiler that checks switches over enums can point
            // out a Format added without a name.
            break;
    }
    return "unknown";
}

std::vector<LayoutSupport> probeLayouts (juce::AudioPluginInstance& plugin)
{
    using Set = juce::AudioChannelSet;
    const std::pair<Set, Set> candidates[] = { { Set::mono(), Set::mono() },
                                               { Set::stereo(), Set::stereo() },
                                               { Set::mono(), Set::stereo() },
                                               { Set::stereo(), Set::mono() },
                                               { Set::create5point1(), Set::create5point1() } };

    std::vector<LayoutSupport> result;
    const auto current = plugin.getBusesLayout();
    for (const auto& [in, out] : candidates)
    {
        LayoutSupport entry;
        entry.input = in;
        entry.output = out;
        entry.name = layoutName (in) + "->" + layoutName (out);
        // Each candidate starts from the plug-in's present layout and changes only the two main
        // buses, so side-chain or extra buses stay as they are.
        auto layout = current;
        if (layout.inputBuses.size() > 0 && layout.outputBuses.size() > 0)
        {
            layout.inputBuses.getReference (0) = in;
            layout.outputBuses.getReference (0) = out;
            // This only asks; the layout is not applied, so probing leaves the plug-in's buses
            // unchanged. A plug-in without an input or an output bus is not asked at all.
            entry.supported = plugin.checkBusesLayoutSupported (layout);
        }
        result.push_back (entry);
    }
    return result;
}

PluginReport describe (juce::AudioPluginInstance& plugin, const juce::PluginDescription& description,
                       double sampleRate, int blockSize)
{
    PluginReport report;
    report.format = formatOf (plugin);
    report.name = plugin.getName();
    report.descriptiveName = description.descriptiveName;
    report.manufacturer = description.manufacturerName;
    report.version = description.version;
    report.category = description.category;
    report.fileOrIdentifier = description.fileOrIdentifier;
    report.uniqueId = description.uniqueId;
    report.sampleRate = sampleRate;
    report.blockSize = blockSize;

    // Layouts are probed while the plug-in is inactive: a VST3 plug-in answers only then.
    plugin.releaseResources();
    report.layouts = probeLayouts (plugin);

    plugin.setRateAndBufferSizeDetails (sampleRate, blockSize);
    // The order matters for the latency read below: the silent blocks let the plug-in start
    // working, the pump delivers messages it posted, and one more block runs with whatever those
    // changed. The plug-in is still prepared when this function returns.
    plugin.prepareToPlay (sampleRate, blockSize);
    runSilentBlocks (plugin, blockSize, 4);
    pumpMessages (100);
    runSilentBlocks (plugin, blockSize, 1);

    report.mainInputChannels = plugin.getMainBusNumInputChannels();
    report.mainOutputChannels = plugin.getMainBusNumOutputChannels();
    report.acceptsMidi = plugin.acceptsMidi();
    report.producesMidi = plugin.producesMidi();
    report.hasEditor = plugin.hasEditor();
    report.latencySamples = plugin.getLatencySamples();
    report.tailSeconds = plugin.getTailLengthSeconds();
    // Without a bypass parameter the name stays empty, and toText() prints (none).
    if (auto* bypass = plugin.getBypassParameter())
        report.bypassParameterName = bypass->getName (256);

    for (auto* parameter : plugin.getParameters())
    {
        ParameterDescription p;
        p.index = parameter->getParameterIndex();
        // Only hosted parameters carry an id. For others it stays empty and they can be found by
        // name alone.
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            p.id = hosted->getParameterID();
        p.name = parameter->getName (256);
        p.label = parameter->getLabel();
        p.automatable = parameter->isAutomatable();
        p.discrete = parameter->isDiscrete();
        p.boolean = parameter->isBoolean();
        p.numSteps = parameter->getNumSteps();
        p.defaultNormalised = parameter->getDefaultValue();
        // getText() formats a given value without setting it, so the range is read in the
        // plug-in's own wording while the parameter stays where it is.
        p.textAtMinimum = parameter->getText (0.0f, 256);
        p.textAtDefault = parameter->getText (p.defaultNormalised, 256);
        p.textAtMaximum = parameter->getText (1.0f, 256);
        p.valueStrings = parameter->getAllValueStrings();
        report.parameters.push_back (p);
    }
    return report;
}

juce::String toText (const PluginReport& r)
{
    juce::String s;
    s << r.name << " " << r.version << " by " << r.manufacturer << " (" << formatName (r.format) << ")\n";
    s << "  identifier: " << r.fileOrIdentifier << "\n";
    s << "  category:   " << r.category << "\n";
    s << "  buses:      " << r.mainInputChannels << " in, " << r.mainOutputChannels << " out; MIDI in "
      << (r.acceptsMidi ? "yes" : "no") << ", MIDI out " << (r.producesMidi ? "yes" : "no") << "; editor "
      << (r.hasEditor ? "yes" : "no") << "\n";
    s << "  latency:    " << r.latencySamples << " samples at " << r.sampleRate << " Hz (block "
      << r.blockSize << "), tail " << r.tailSeconds << " s\n";
    s << "  bypass:     " << (r.bypassParameterName.isNotEmpty() ? r.bypassParameterName : "(none)") << "\n";
    s << "  layouts:   ";
    for (const auto& l : r.layouts)
        s << " " << l.name << (l.supported ? " yes" : " no") << ";";
    // Removes the semicolon after the last layout.
    s = s.dropLastCharacters (1) + "\n";
    s << "  parameters: " << (int)r.parameters.size() << "\n";
    for (const auto& p : r.parameters)
    {
        // The text numbers parameters from 1, while the JSON keeps the plug-in's index, which
        // starts at 0. Anything with exactly two steps is shown as a switch.
        s << "    " << juce::String (p.index + 1).paddedLeft (' ', 3) << "  " << p.id.paddedRight (' ', 12)
          << "  " << p.name.quoted().paddedRight (' ', 16) << "  " << (p.numSteps == 2 ? "switch" : "float ")
          << "  default " << p.textAtDefault.quoted() << " (" << juce::String (p.defaultNormalised, 4) << ")"
          << "  range " << p.textAtMinimum.quoted() << " .. " << p.textAtMaximum.quoted() << "\n";
    }
    return s;
}

juce::var toJson (const PluginReport& r)
{
    // DynamicObject is reference counted. The unique_ptr owns it only until release() passes it to
    // a juce::var, which then keeps it alive.
    auto root = std::make_unique<juce::DynamicObject>();
    root->setProperty ("format", formatName (r.format));
    root->setProperty ("name", r.name);
    root->setProperty ("descriptiveName", r.descriptiveName);
    root->setProperty ("manufacturer", r.manufacturer);
    root->setProperty ("version", r.version);
    root->setProperty ("category", r.category);
    root->setProperty ("identifier", r.fileOrIdentifier);
    root->setProperty ("sampleRate", r.sampleRate);
    root->setProperty ("blockSize", r.blockSize);
    root->setProperty ("inputChannels", r.mainInputChannels);
    root->setProperty ("outputChannels", r.mainOutputChannels);
    root->setProperty ("acceptsMidi", r.acceptsMidi);
    root->setProperty ("producesMidi", r.producesMidi);
    root->setProperty ("hasEditor", r.hasEditor);
    root->setProperty ("latencySamples", r.latencySamples);
    root->setProperty ("tailSeconds", r.tailSeconds);
    root->setProperty ("bypassParameter", r.bypassParameterName);

    juce::Array<juce::var> layouts;
    for (const auto& l : r.layouts)
    {
        auto o = std::make_unique<juce::DynamicObject>();
        o->setProperty ("layout", l.name);
        o->setProperty ("supported", l.supported);
        // The same handover as for the root object: from here on the var in the array holds the
        // reference.
        layouts.add (o.release());
    }
    root->setProperty ("layouts", layouts);

    juce::Array<juce::var> parameters;
    for (const auto& p : r.parameters)
    {
        auto o = std::make_unique<juce::DynamicObject>();
        o->setProperty ("index", p.index);
        o->setProperty ("id", p.id);
        o->setProperty ("name", p.name);
        o->setProperty ("label", p.label);
        o->setProperty ("automatable", p.automatable);
        o->setProperty ("discrete", p.discrete);
        o->setProperty ("boolean", p.boolean);
        o->setProperty ("numSteps", p.numSteps);
        o->setProperty ("defaultNormalised", p.defaultNormalised);
        o->setProperty ("textAtMinimum", p.textAtMinimum);
        o->setProperty ("textAtDefault", p.textAtDefault);
        o->setProperty ("textAtMaximum", p.textAtMaximum);
        parameters.add (o.release());
    }
    root->setProperty ("parameters", parameters);
    return juce::var (root.release());
}

//==============================================================================
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& key)
{
    const auto wanted = key.trim();
    if (wanted.isEmpty())
        return nullptr;

    const auto idOf = [] (juce::AudioProcessorParameter* p) -> juce::String
    {
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            return hosted->getParameterID();
        return {};
    };

    const auto& parameters = plugin.getParameters();
    // An exact id is searched through the whole list before looser matches are tried, so a
    // parameter whose name happens to equal another one's id cannot win.
    for (auto* p : parameters)
        if (idOf (p) == wanted)
            return p;

    // Lets one string id work for both formats: a VST3 parameter shows only the hashed number,
    // while LV2 ids may end in the original one.
    const auto hashed = vst3IdOf (wanted);
    for (auto* p : parameters)
    {
        const auto id = idOf (p);
        if (formatOf (plugin) == Format::vst3 && id == hashed)
            return p;
        // The separator is part of the comparison, so "gain" finds an id ending in "#gain" but not
        // one ending in "#eq1gain".
        if (id.endsWith (":" + wanted) || id.endsWith ("#" + wanted) || id.endsWith ("/" + wanted))
            return p;
    }

    // Names come last because they need not be unique; the first parameter with a matching name is
    // returned.
    for (auto* p : parameters)
        if (p->getName (1024).equalsIgnoreCase (wanted))
            return p;
    return nullptr;
}

juce::Result setParameterFromText (juce::AudioProcessorParameter& parameter, const juce::String& text)
{
    const auto t = text.trim();
    // A negative number means that no value has been found yet, since valid results lie between 0
    // and 1.
    float normalised = -1.0f;

    // These words are handled here for two-step parameters, so "on" does not depend on how the
    // plug-in parses text. Any other text for such a parameter still goes to the plug-in below.
    if (parameter.isBoolean() || (parameter.isDiscrete() && parameter.getNumSteps() == 2))
    {
        const auto lower = t.toLowerCase();
        if (lower == "on" || lower == "yes" || lower == "true" || lower == "1")
            normalised = 1.0f;
        else if (lower == "off" || lower == "no" || lower == "false" || lower == "0")
            normalised = 0.0f;
    }

    if (normalised < 0.0f)
        normalised = parameter.getValueForText (t);

    if (!std::isfinite (normalised))
        return juce::Result::fail ("\"" + t + "\" is no value for " + parameter.getName (256));

    // The plug-in's parser may return something outside the range: 1.2 is set as 1.0, and a
    // negative value as 0.
    parameter.setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalised));
    return juce::Result::ok();
}

bool parseParameterSetting (const juce::String& argument, ParameterSetting& result)
{
    const auto at = argument.indexOfChar ('=');
    // Rejects both a missing equals sign (-1) and one at the very start (0), which would leave no
    // key.
    if (at <= 0)
        return false;
    result.key = argument.substring (0, at).trim();
    // Only the first equals sign separates, so "a=b=c" gives the key "a" and the text "b=c". An
    // empty text is accepted, but a key of spaces alone returns false.
    result.text = argument.substring (at + 1).trim();
    return result.key.isNotEmpty();
}

//==============================================================================
RenderResult render (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                     double sampleRate, juce::AudioBuffer<float>& output, const RenderOptions& options)
{
    RenderResult result;
    const int blockSize = juce::jmax (1, options.blockSize);
    const int inputChannels = input.getNumChannels();
    const int numInput = input.getNumSamples();

    // Checked before the plug-in is touched, since the sample rate is needed for the prepare call
    // and the lengths below. An input with channels but no samples is allowed and renders just the
    // tail.
    if (inputChannels <= 0 || sampleRate <= 0.0)
    {
        result.result = juce::Result::fail ("nothing to render");
        return result;
    }

    // Match the plug-in's main buses to the file where the plug-in allows it (mono stays mono); otherwise
    // keep the plug-in's own layout and map channels onto it.
    plugin.releaseResources();
    {
        const auto wanted = juce::AudioChannelSet::canonicalChannelSet (inputChannels);
        auto layout = plugin.getBusesLayout();
        // One channel asks for mono and two for stereo, on both main buses. This must happen while
        // the plug-in is released, because bus layouts may not change during processing.
        if (!wanted.isDisabled() && layout.inputBuses.size() > 0 && layout.outputBuses.size() > 0)
        {
            layout.inputBuses.getReference (0) = wanted;
            layout.outputBuses.getReference (0) = wanted;
            if (plugin.checkBusesLayoutSupported (layout))
                plugin.setBusesLayout (layout);
        }
    }

    // Set before preparing, so the plug-in already knows about offline rendering when it allocates
    // its resources.
    plugin.setNonRealtime (true);
    plugin.setRateAndBufferSizeDetails (sampleRate, blockSize);
    plugin.prepareToPlay (sampleRate, blockSize);

    for (const auto& setting : options.settings)
    {
        auto* parameter = findParameter (plugin, setting.key);
        // A missing optional setting is recorded and skipped; a missing required one ends the
        // render, with the settings before it already applied.
        if (parameter == nullptr && setting.optional)
        {
            result.skippedSettings.add (setting.key);
            continue;
        }
        if (parameter == nullptr)
        {
            result.result = juce::Result::fail ("no parameter \"" + setting.key + "\"");
            return result;
        }
        const auto set = setParameterFromText (*parameter, setting.text);
        if (set.failed())
        {
            result.result = set;
            return result;
        }
    }

    // Rounded up to whole blocks and never fewer than one: 0.5 s at 48000 Hz in blocks of 512 is
    // 46.9, so 47 blocks. They let the plug-in take in the new settings before its latency is
    // read.
    const int warmUpBlocks = juce::jmax (1, (int)std::ceil (options.warmUpSeconds * sampleRate / blockSize));
    runSilentBlocks (plugin, blockSize, warmUpBlocks);
    pumpMessages (50);

    // Read back from the plug-in after the warm-up, so the list shows the values in its own
    // wording and not the text that was asked for. The null check passes over the skipped optional
    // settings.
    for (const auto& setting : options.settings)
        if (auto* parameter = findParameter (plugin, setting.key))
            result.appliedSettings.add (parameter->getName (256) + " = " +
                                        parameter->getText (parameter->getValue(), 256));

    // Read once, here: a latency change during the render does not move the output.
    result.latencySamples = juce::jmax (0, plugin.getLatencySamples());
    const int skip = options.compensateLatency ? result.latencySamples : 0;
    const int numOutput = numInput + juce::jmax (0, (int)std::lround (options.tailSeconds * sampleRate));
    const int mainIn = plugin.getMainBusNumInputChannels();
    const int mainOut = plugin.getMainBusNumOutputChannels();
    const int bufferChannels =
        juce::jmax (1, plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());

    output.setSize (juce::jmax (1, mainOut), numOutput);
    output.clear();

    juce::AudioBuffer<float> block (bufferChannels, blockSize);
    juce::MidiBuffer midi;
    // The first `skip` output samples are dropped, so that many more must be run. 48000 input
    // samples with a 0.5 s tail at 48000 Hz give 72000 outputs, and a latency of 64 makes the
    // total 72064. The 64-bit type keeps the sum from overflowing.
    const juce::int64 total = (juce::int64)numOutput + skip;
    int nonFinite = 0;

    for (juce::int64 position = 0; position < total; position += blockSize)
    {
        // The last block holds only what remains: 72064 samples in blocks of 512 end with one of
        // 384.
        const int n = (int)juce::jmin ((juce::int64)blockSize, total - position);
        // The last argument reuses the memory already allocated, so the shorter final block needs
        // no new buffer.
        block.setSize (bufferChannels, n, false, false, true);
        block.clear();

        if (position < numInput)
        {
            // The block in which the input ends is filled only that far. The rest of it, and every
            // later block, stays silent from the clear above and lets the tail ring out.
            const int available = (int)juce::jmin ((juce::int64)n, (juce::int64)numInput - position);
            for (int ch = 0; ch < mainIn; ++ch)
            {
                // Mono input feeds every main input channel. Otherwise channels map one to one:
                // plug-in channels beyond the input stay silent, and input channels beyond the
                // main bus are left out.
                const int source = ch < inputChannels ? ch : (inputChannels == 1 ? 0 : -1);
                if (source >= 0)
                    block.copyFrom (ch, 0, input, source, (int)position, available);
            }
        }

        midi.clear();
        plugin.processBlock (block, midi);

        for (int i = 0; i < n; ++i)
        {
            // With a skip of 64, the first 64 samples get negative targets and are dropped, and
            // sample 64 lands at output 0, in line with the input.
            const auto target = position + i - skip;
            if (target < 0 || target >= numOutput)
                continue;
            for (int ch = 0; ch < mainOut; ++ch)
            {
                const float v = block.getSample (ch, i);
                // Counted per channel and replaced by 0, so one bad sample cannot spoil the peak
                // or the written file. The render still runs to its end, and the count becomes a
                // failure only afterwards, with the complete output available.
                if (!std::isfinite (v))
                    ++nonFinite;
                output.setSample (ch, (int)target, std::isfinite (v) ? v : 0.0f);
            }
        }
    }

    plugin.setNonRealtime (false);
    // The output peak covers the tail as well, and is measured after non-finite samples were
    // replaced.
    result.inputPeak = input.getMagnitude (0, numInput);
    result.outputPeak = output.getMagnitude (0, numOutput);
    if (nonFinite > 0)
        result.result = juce::Result::fail ("the plug-in produced " + juce::String (nonFinite) +
                                            " samples that are not finite (written as 0)");
    return result;
}

} // namespace hostkit
