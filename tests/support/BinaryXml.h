#pragma once

#include <juce_core/juce_core.h>

#include <cstring>
#include <string>

namespace testsupport
{
// Bytes framed as JUCE's binary XML (AudioProcessor::copyXmlToBinary): magic number, byte count, the
// bytes, a zero byte. Framed by hand so that a test can wrap text that is not XML, not UTF-8 or too deep.
inline juce::MemoryBlock binaryXml (const void* bytes, size_t size)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int)size);
    out.write (bytes, size);
    out.writeByte (0);
    return block;
}

inline juce::MemoryBlock binaryXml (const std::string& bytes)
{
    return binaryXml (bytes.data(), bytes.size());
}
inline juce::MemoryBlock binaryXml (const char* bytes)
{
    return binaryXml (bytes, std::strlen (bytes));
}
inline juce::MemoryBlock binaryXml (const juce::String& text)
{
    return binaryXml (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// Byte-for-byte equality that also holds for two empty blocks (MemoryBlock::operator== passes their
// null data to memcmp).
inline bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    return a.getSize() == b.getSize() &&
           (a.getSize() == 0 || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
}
} // namespace testsupport
