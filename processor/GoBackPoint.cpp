/*
 * Works out what a deletion, rename or move means for the stored go-back path, by comparing paths
 * and without touching the disk.
 */
#include "processor/GoBackPoint.h"

bool pathIsOrIsInside (const juce::String& path, const juce::File& item)
{
    // The absolute-path test precedes building a juce::File from the text, because that
    // constructor expects a full path.
    if (path.isEmpty() || item == juce::File() || !juce::File::isAbsolutePath (path))
        return false;
    if (path.equalsIgnoreCase (item.getFullPathName()))
        return true;
    // Whole folder names are compared, so /P/Bass2/a is not inside /P/Bass.
    return juce::File (path).isAChildOf (item);
}

bool goBackPointGoesWith (const GoBackPoint& point, const juce::String& loadedPresetPath,
                          const juce::File& removed)
{
    if (!point.valid || removed.getFullPathName().isEmpty())
        return false;
    return pathIsOrIsInside (point.path, removed) || pathIsOrIsInside (loadedPresetPath, removed);
}

void retargetGoBackPath (GoBackPoint& point, const juce::File& oldItem, const juce::File& newItem)
{
    if (!point.valid || point.path.isEmpty() || oldItem == juce::File() || newItem == juce::File())
        return;
    if (point.path.equalsIgnoreCase (oldItem.getFullPathName()))
    {
        point.path = newItem.getFullPathName();
        return;
    }
    if (!juce::File::isAbsolutePath (point.path))
        return;
    // If /P/Bass becomes /P/Low, /P/Bass/Sub/a becomes /P/Low/Sub/a: the part below the old folder
    // is kept.
    const juce::File current (point.path);
    // Joined as text: getChildFile would read a leading "~" piece as the home folder.
    if (current.isAChildOf (oldItem))
        point.path = newItem.getFullPathName() + juce::File::getSeparatorString() +
                     current.getRelativePathFrom (oldItem);
}
