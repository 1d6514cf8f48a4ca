/*
 * Carries the loaded preset's identity, its baseline and the go-back data through preset loads,
 * undo and host sessions. A load runs saveGoBackPoint, then applyPreset, which changes the
 * parameters, seeds both compare slots and takes the baseline from the live slot; goBack repeats
 * that path with the stored snapshot. Saving gathers the fields under stateLock and leaves the XML
 * to buildStateXml. Restoring parses first, swaps the tree under the lock, notifies the host with
 * the lock released, then fills in the bookkeeping. Slot seeding goes through the pending fields
 * when the restore is not on the message thread.
 */
#include "processor/PresetSession.h"

#include "platform/FileServices.h"
#include "presets/BankFolder.h"
#include "presets/NameRules.h"
#include "processor/Identifiers.h"
#include "processor/StateChunk.h"

#include <utility>
#include <vector>

namespace
{
const juce::Identifier paramType ("PARAM"); // the parameter tree's child type, matched exactly as it does
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");
// Stands in for an empty loaded name in slot names and go-back points, and goBack writes it back
// as the loaded name, so an unnamed session is called "INIT" after going back.
const juce::String initSlotName ("INIT");

// An empty or relative path gives a default juce::File, because the File constructor expects an
// absolute path. Callers can therefore compare the result with juce::File() to detect "no file".
juce::File fileOrNone (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

// The name part of a legacy "folder/name" preset extra.
juce::String lastPathPiece (const juce::String& text)
{
    // Takes whichever separator comes last, so "Pads/Warm" is cut after index 4 and gives "Warm".
    // Text without a separator has cut -1 and is returned whole; a trailing separator gives an
    // empty name.
    const auto cut = std::max (text.lastIndexOfChar ('/'), text.lastIndexOfChar ('\\'));
    return cut >= 0 ? text.substring (cut + 1) : text;
}
} // namespace

// Members is a bundle of references, so copying it into m copies no state: the processor's fields,
// like the application object, must outlive this session.
PresetSession::PresetSession (PresetApplication& app, const Members& members)
    : application (app)
    , stateLock (app.stateLock)
    , m (members)
{
}

//======================================================================================================
// Preset application

void PresetSession::applyPreset (const PresetRecord& record, const juce::String& name)
{
    application.applyParameterValues (application.withMissingDefaults (record));
    const auto keys = application.applyPresetExtras (record);
    {
        // Taken after both apply calls, which notify the host and must run unlocked. The keys tell
        // goBack which extras this load touched.
        const juce::ScopedLock lock (stateLock);
        if (m.goBackPoint.valid)
            m.goBackPoint.extraKeys = keys;
    }
    // Must follow the apply calls, since the slots are seeded with the resulting sound and
    // updateBaseline then copies the live slot.
    m.compareSlots.resetBoth (name);
    updateBaseline();
}

void PresetSession::loadDefaultPresetOnce()
{
    if (m.defaultApplied)
        return;
    m.defaultApplied = true;

    PresetRecord record;
    if (!readPresetRecord (getDefaultPresetFile(), record) || record.values.empty())
        return;

    record.hasRole = false;
    // Writing the current bypass into the record makes applyParameterValues see no difference, so
    // the host gets no bypass change whatever the file holds. Without such a parameter the entry
    // is dropped.
    if (auto* bypass = application.parameterTree.getRawParameterValue (ids::bypass))
        record.values[ids::bypass] = bypass->load();
    else
        record.values.erase (ids::bypass);

    applyPreset (record, "Default");

    const juce::ScopedLock lock (stateLock);
    m.loadedPresetName = "Default";
}

void PresetSession::saveGoBackPoint()
{
    // Held across the capture and the field reads so that the snapshot's extras, name, path and
    // time describe the same moment. capturePreset takes the lock again, which works because it is
    // re-entrant.
    const juce::ScopedLock lock (stateLock);
    auto& point = m.goBackPoint;
    point.valid = true;
    point.snapshot = application.capturePreset ({}, {});
    // Going back restores meter mode 1 when the session had none stored.
    if (point.snapshot.extras.find (ids::meterMode) == point.snapshot.extras.end())
        point.snapshot.extras[ids::meterMode] = "1";
    // Filled later by applyPreset. Until then goBack would restore the parameters but none of the
    // extras.
    point.extraKeys.clear();
    point.name = m.loadedPresetName.isNotEmpty() ? m.loadedPresetName : initSlotName;
    point.path = m.loadedPresetPath;
    point.time = m.loadedPresetTime;
}

bool PresetSession::goBack()
{
    // The point is copied out and invalidated in one locked step, so a second call returns false,
    // while the notifying work below runs on the local copy without the lock.
    GoBackPoint point;
    {
        const juce::ScopedLock lock (stateLock);
        if (!m.goBackPoint.valid)
            return false;
        point = m.goBackPoint;
        m.goBackPoint.clear();
    }

    // No defaults are filled in here: the snapshot came from capturePreset and already holds the
    // parameters, bypass included.
    application.applyParameterValues (point.snapshot);

    // Only the extras that the undone load changed go back.
    PresetRecord extras;
    for (const auto& key : point.extraKeys)
        if (auto held = point.snapshot.extras.find (key); held != point.snapshot.extras.end())
            extras.extras[key] = held->second;
    application.applyPresetExtras (extras);

    {
        const juce::ScopedLock lock (stateLock);
        m.loadedPresetPath = point.path;
        m.loadedPresetTime = point.time;
        m.loadedPresetName = point.name;
    }
    m.compareSlots.resetBoth (point.name);
    updateBaseline();
    return true;
}

void PresetSession::clearGoBackPoint()
{
    const juce::ScopedLock lock (stateLock);
    m.goBackPoint.clear();
}

void PresetSession::clearGoBackPointIfUnder (const juce::File& removed)
{
    const juce::ScopedLock lock (stateLock);
    // The test also looks at the currently loaded path, so the result depends on whether the
    // caller has already changed that path.
    if (goBackPointGoesWith (m.goBackPoint, m.loadedPresetPath, removed))
        m.goBackPoint.clear();
}

void PresetSession::retargetGoBackPoint (const juce::File& oldItem, const juce::File& newItem)
{
    const juce::ScopedLock lock (stateLock);
    retargetGoBackPath (m.goBackPoint, oldItem, newItem);
}

//======================================================================================================
// Loaded preset and rescue slot

void PresetSession::setLoadedPreset (const juce::String& path, const juce::String& name)
{
    // The file is looked at before the lock is taken.
    const auto file = fileOrNone (path);
    // A missing or relative path stores 0, the "unknown" time, without asking the file system.
    const auto time = file != juce::File() ? (int64_t)platform::modificationTimeMs (file) : 0;

    const juce::ScopedLock lock (stateLock);
    m.loadedPresetPath = path;
    m.loadedPresetTime = time;
    m.loadedPresetName = name;
}

void PresetSession::setLoadedPresetWithTime (const juce::String& path, const juce::String& name, int64_t timeMs)
{
    const juce::ScopedLock lock (stateLock);
    m.loadedPresetPath = path;
    m.loadedPresetTime = timeMs;
    m.loadedPresetName = name;
}

void PresetSession::clearLoadedPreset()
{
    const juce::ScopedLock lock (stateLock);
    m.loadedPresetPath = {};
    m.loadedPresetTime = 0;
    clearGoBackPoint();
}

juce::String PresetSession::getLoadedPresetPath() const
{
    const juce::ScopedLock lock (stateLock);
    return m.loadedPresetPath;
}

juce::String PresetSession::getLoadedPresetName() const
{
    const juce::ScopedLock lock (stateLock);
    return m.loadedPresetName;
}

int64_t PresetSession::getLoadedPresetTime() const
{
    const juce::ScopedLock lock (stateLock);
    return m.loadedPresetTime;
}

void PresetSession::setRescueSlot (const juce::String& path, const juce::String& name)
{
    const juce::ScopedLock lock (stateLock);
    m.rescuePath = path;
    m.rescueName = name;
}

juce::String PresetSession::getRescuePath() const
{
    const juce::ScopedLock lock (stateLock);
    // Tying the path to the name makes the slot lapse by itself: once another preset name is
    // loaded, the old rescue path is no longer returned, although it is still stored.
    return m.rescueName == m.loadedPresetName ? m.rescuePath : juce::String();
}

//======================================================================================================
// Baseline

void PresetSession::updateBaseline()
{
    // The slot map is copied before stateLock is taken and moved in under it. An empty map leaves
    // the previous baseline standing.
    auto values = m.compareSlots.slotValues (m.compareSlots.current);
    if (values.empty())
        return;
    const juce::ScopedLock lock (stateLock);
    m.presetBaseline = std::move (values);
}

std::map<juce::String, float> PresetSession::copyPresetBaseline() const
{
    const juce::ScopedLock lock (stateLock);
    return m.presetBaseline;
}

void PresetSession::storeBaselineIfCurrent (const std::map<juce::String, float>& values, int generation)
{
    if (values.empty())
        return;
    const juce::ScopedLock lock (stateLock);
    // Drops values computed before a restore: a caller that read the count as 3 stores nothing
    // once it is 4.
    if (generation == m.stateRestoreCount.load() && values != m.presetBaseline)
        m.presetBaseline = values;
}

//======================================================================================================
// State chunk

void PresetSession::getStateInformation (juce::MemoryBlock& destination)
{
    auto& tree = application.parameterTree;
    // Held until the XML is built, so the name, path, baseline and parameter tree in one chunk
    // belong together.
    const juce::ScopedLock lock (stateLock);

    // copyState flushes pending parameter values into the tree under the tree's own lock.
    const auto state = tree.copyState();

    StateChunkHeader header;
    header.loadedName = m.loadedPresetName;
    // With no loaded path the rescue path is written instead, so a session whose preset file could
    // not be found keeps its reference through further saves.
    header.loadedKey =
        bankKeyForFile (fileOrNone (m.loadedPresetPath.isNotEmpty() ? m.loadedPresetPath : getRescuePath()));
    header.loadedTime = m.loadedPresetTime;

    const auto lookup = [&tree] (const juce::String& id) -> std::optional<float>
    {
        // Checked first because getRawParameterValue returns null for an unknown id. buildStateXml
        // uses this lookup to leave out baseline values equal to the current ones and, in an
        // oversized chunk, to recognise known parameters.
        if (tree.getParameter (id) == nullptr)
            return {};
        return tree.getRawParameterValue (id)->load();
    };

    if (auto xml = buildStateXml (state, header, m.presetBaseline, lookup))
        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}

bool PresetSession::setStateInformation (const void* data, int size)
{
    auto& tree = application.parameterTree;
    // Parsing and the tree conversion happen before anything is changed, so both early returns
    // leave the session as it was.
    auto restored = readStateChunk (
        data, size, [&tree] (const juce::String& id) { return tree.getParameter (id) != nullptr; });
    if (!restored.has_value())
        return false;

    auto newState = juce::ValueTree::fromXml (*restored->xml);
    if (!newState.isValid())
        return false;

    // The value each parameter takes from the chunk, found the way the tree itself finds it (the last
    // "PARAM" child of its id; the default when there is none or it has no value).
    std::vector<std::pair<juce::RangedAudioParameter*, float>> changes;
    {
        const juce::ScopedLock lock (stateLock);

        application.requestSnap();

        std::map<juce::String, float> targets;
        for (const auto& child : newState)
        {
            if (!child.hasType (paramType))
                continue;
            const auto id = child.getProperty (idProperty).toString();
            auto* parameter = tree.getParameter (id);
            if (parameter == nullptr)
                continue;
            const auto fallback = parameter->convertFrom0to1 (parameter->getDefaultValue());
            // The chunk's value was checked finite; out of range it is clamped here, before any
            // conversion to the normalised range sees it.
            targets[id] = child.hasProperty (valueProperty)
                              ? parameter->getNormalisableRange().getRange().clipValue (
                                    (float)(double)child.getProperty (valueProperty))
                              : fallback;
        }

        // The new state is made to hold the current values, so replacing it notifies nobody while the
        // lock is held; the host hears of each change below, outside it.
        juce::StringArray seen;
        // A ValueTree is a reference-counted handle, so setting a property on this copy changes
        // newState itself.
        for (auto child : newState)
        {
            if (!child.hasType (paramType))
                continue;
            const auto id = child.getProperty (idProperty).toString();
            if (auto* raw = tree.getRawParameterValue (id);
                raw != nullptr && tree.getParameter (id) != nullptr)
            {
                child.setProperty (valueProperty, (double)raw->load(), nullptr);
                seen.addIfNotAlreadyThere (id);
            }
        }

        // Covers parameters the chunk does not mention. If one stands at 0.8 with default 0.5, it
        // gets a new child holding 0.8, and 0.5 goes into the change list. Parameters the tree
        // does not manage under their own id are skipped.
        for (auto* parameter : application.processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            if (ranged == nullptr || tree.getParameter (ranged->getParameterID()) != ranged)
                continue;
            const auto id = ranged->getParameterID();
            const auto current = tree.getRawParameterValue (id)->load();
            if (!seen.contains (id))
            {
                juce::ValueTree child (paramType);
                child.setProperty (idProperty, id, nullptr);
                child.setProperty (valueProperty, (double)current, nullptr);
                newState.appendChild (child, nullptr);
            }
            const auto target =
                targets.count (id) != 0 ? targets[id] : ranged->convertFrom0to1 (ranged->getDefaultValue());
            // An exact comparison, so parameters already at their target cause no host
            // notification.
            if (target != current)
                changes.emplace_back (ranged, target);
        }

        // Replaces the whole state, so the stored extras now come from the chunk; the later legacy
        // name lookup relies on this.
        tree.replaceState (newState);
    }

    // Targets are in plain units, while setValueNotifyingHost expects 0..1, hence the conversion.
    for (auto& [parameter, target] : changes)
        parameter->setValueNotifyingHost (parameter->getNormalisableRange().convertTo0to1 (target));

    // The first request may have been consumed before the new values arrived; this one covers
    // them. If the first is still pending, the compare-and-swap leaves it alone.
    application.requestSnap();

    juce::String slotName;
    std::map<juce::String, float> values;
    const auto onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    {
        const juce::ScopedLock lock (stateLock);

        m.loadedPresetName = sanitiseOneLineText (restored->header.loadedName);
        if (m.loadedPresetName.isEmpty())
        {
            const auto legacy = application.getStoredExtra (ids::presetName);
            if (legacy.isNotEmpty() && legacy != "-1")
                m.loadedPresetName = sanitiseOneLineText (lastPathPiece (legacy));
        }

        // Leaves the name just set above, but resets path and time, so a chunk without a usable
        // key ends with no loaded file.
        clearLoadedPreset();

        // A rescue slot belongs to the chunk that left it.
        m.rescuePath = {};
        m.rescueName = {};

        // The key passes the bank's strict check: a session can only ever name a file inside the bank.
        if (const auto& key = restored->header.loadedKey; key.isNotEmpty())
        {
            const auto file = fileForBankKey (key);
            if (file == juce::File() || platform::pathKind (file) != platform::PathKind::regularFile)
            {
                // A refused key gives an empty path and leaves no rescue slot; a valid key whose
                // file is absent is remembered under the loaded name.
                if (file.getFullPathName().isNotEmpty())
                    setRescueSlot (file.getFullPathName(), m.loadedPresetName);
            }
            else
            {
                m.loadedPresetPath = file.getFullPathName();
                m.loadedPresetTime = restored->header.loadedTime;
            }
        }

        // buildStateXml omits baseline entries equal to the parameter value, so the gaps are
        // filled from the values just restored. With 0.5 for one parameter and a baseline entry of
        // 0.3 for another, the map holds 0.5 and 0.3.
        values = application.collectRawParameterValues();
        for (const auto& [id, value] : restored->baseline)
            values[id] = value;
        m.presetBaseline = values;

        slotName = m.loadedPresetName.isNotEmpty() ? m.loadedPresetName : initSlotName;
        if (!onMessageThread)
        {
            m.pendingSlotName = slotName;
            // An empty map tells seedSlotsFromPending that the chunk had no baseline, so the slots
            // keep what resetBoth gives them.
            m.pendingSlotValues = restored->hasBaseline ? values : std::map<juce::String, float>();
        }

        clearGoBackPoint();
    }

    if (onMessageThread)
    {
        // A seeding left by an earlier restore on a host thread would bring that chunk's name back.
        m.slotSeeder.cancelPendingUpdate();
        m.compareSlots.resetBoth (slotName);
        if (restored->hasBaseline)
            m.compareSlots.values = { values, values };
    }
    else
    {
        // Triggers coalesce: after two quick restores one callback may run, and it reads the
        // pending fields of the later one.
        m.slotSeeder.triggerAsyncUpdate();
    }

    m.stateRestoreCount.fetch_add (1);
    return true;
}

void PresetSession::seedSlotsFromPending()
{
    juce::String name;
    std::map<juce::String, float> values;
    {
        // The lock covers just the copy; the slots are then changed on the message thread without
        // it.
        const juce::ScopedLock lock (stateLock);
        name = m.pendingSlotName;
        values = m.pendingSlotValues;
    }
    m.compareSlots.resetBoth (name);
    if (!values.empty())
        m.compareSlots.values = { values, values };
}
