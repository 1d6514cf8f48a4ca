/*
 * Converts presets between files and PresetRecord values, and keeps the window state stored in the
 * Default preset. Loading goes from raw bytes through size, depth and UTF-8 checks into XmlReader,
 * which builds the juce::XmlElement tree; readPresetRecord then picks parameters and extras out of
 * that tree. Saving runs the other way: buildPresetXml turns a record into a tree and
 * writePresetRecord hands it to the atomic writer. The Default's window size and switches belong
 * to the file, not to the record, so they are read from the old file before it is replaced.
 * Nothing is cached: each query about the Default loads its file again.
 */
#include "presets/PresetFile.h"

#include "platform/FileServices.h"
#include "presets/AtomicWrite.h"
#include "presets/BankFolder.h"
#include "presets/NameRules.h"
#include "processor/Identifiers.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <locale>
#include <sstream>

namespace
{
constexpr uint32_t binaryXmlMagic = 0x21324356;   // "VC2!" little-endian
constexpr int maxAttributesPerElement = 256;      // keeps attribute insertion linear in practice
constexpr const char* versionCodeText = "196869"; // 3.1.5 as 3 * 65536 + 1 * 256 + 5

uint32_t readLittleEndian32 (const unsigned char* p)
{
    // Each byte is widened before its shift: an unsigned char would be promoted to int, and a top
    // byte of 0x80 or more shifted by 24 would run into the sign bit.
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

// The XML text inside binary XML, framed as AudioProcessor::getXmlFromBinary frames it. False when
// the bytes are not binary XML.
bool binaryXmlText (const void* data, size_t numBytes, const char*& text, size_t& textBytes)
{
    // The frame is four bytes of magic, four bytes of length, then the text, so 8 bytes or fewer
    // hold no text at all. On false, text and textBytes are left as the caller set them.
    auto* bytes = static_cast<const unsigned char*> (data);
    if (data == nullptr || numBytes <= 8 || numBytes > (size_t)INT_MAX ||
        readLittleEndian32 (bytes) != binaryXmlMagic)
        return false;
    // The length is taken as signed, so a stored value of 0x80000000 or more turns negative and is
    // refused together with zero.
    auto length = (int)readLittleEndian32 (bytes + 4);
    if (length <= 0)
        return false;
    text = reinterpret_cast<const char*> (bytes + 8);
    // The stored length is a claim, not a fact: in a block of 108 bytes that claims 500, only the
    // 100 bytes behind the header are used.
    textBytes = std::min (numBytes - 8, (size_t)length);
    // JUCE reads the text as a C string: it ends at the first zero byte.
    for (size_t i = 0; i < textBytes; ++i)
        if (text[i] == 0)
        {
            // This may leave textBytes at 0 while the function still returns true; parseBinaryXml
            // tests for that case itself.
            textBytes = i;
            break;
        }
    return true;
}

//==============================================================================
// A small XML reader without recursion. It measures the nesting depth (measure-only mode) or builds
// a juce::XmlElement tree of elements and attributes, accepting what JUCE's writer produces: a
// header, elements with quoted attributes, character data with the predefined and numeric entities,
// comments, processing instructions and CDATA sections. Document type declarations are refused: their
// entities could expand into elements that no scanner of the raw text sees.
class XmlReader
{
public:
    // A strict reader (the settings file) also refuses character data other than blanks, CDATA
    // sections and anything after the root: a file it cannot read completely is not understood.
    XmlReader (const char* text, size_t numBytes, bool buildTree, int depthLimit, bool strictDocument = false)
        : p (text)
        , end (text + numBytes)
        , build (buildTree)
        , limit (depthLimit)
        , strict (strictDocument)
    {
    }

    // Measures the deepest nesting (INT_MAX for a declaration); stops at the first error.
    int measure()
    {
        // The result of run is ignored on purpose: the depth reached before an error is still
        // reported. A small depth therefore does not mean that the text is well-formed; that is
        // decided by parse. A reader serves one pass, since neither method rewinds p or clears the
        // node lists.
        run();
        return declarationFound ? INT_MAX : maxDepth;
    }

    std::unique_ptr<juce::XmlElement> parse()
    {
        // Needs a reader constructed with buildTree set; in measure mode no nodes are collected
        // and the result is null.
        if (!run() || nodes.empty())
            return {};
        return assemble();
    }

private:
    // One element in flat form. The parent is an index into nodes rather than a pointer, because
    // the vector moves its contents as it grows; -1 marks the root.
    struct Node
    {
        int parent = -1;
        juce::String tag;
        std::vector<std::pair<juce::String, juce::String>> attributes;
    };

    const char* p;
    const char* end;
    bool build;
    int limit;
    bool strict;
    int maxDepth = 0;
    bool declarationFound = false;
    std::vector<Node> nodes;
    std::vector<int> open; // indices of the open elements; in measure mode only its size counts

    bool atEnd() const { return p >= end; }
    bool startsWith (const char* s) const
    {
        auto n = std::strlen (s);
        // Relies on p never passing end: a negative difference cast to size_t would become huge
        // and let memcmp read beyond the text.
        return (size_t)(end - p) >= n && std::memcmp (p, s, n) == 0;
    }
    static bool isSpace (char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    }
    static bool isNameChar (char c)
    {
        auto u = (unsigned char)c;
        // Wider than the XML rules: every byte from 0x80 up passes, so names in multi-byte UTF-8
        // stay in one piece. The exact test is isValidXmlName in readName, when building.
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
               u == '-' || u == ':' || u == '.' || u >= 0x80;
    }
    void skipSpace()
    {
        while (!atEnd() && isSpace (*p))
            ++p;
    }
    bool skipPast (const char* terminator)
    {
        // Leaves p just behind the terminator, or at end when there is none, so an unclosed
        // comment uses up the rest of the text and counts as an error.
        auto n = std::strlen (terminator);
        for (; (size_t)(end - p) >= n; ++p)
            if (std::memcmp (p, terminator, n) == 0)
            {
                p += n;
                return true;
            }
        p = end;
        return false;
    }

    // Comments, processing instructions and (refused) declarations between markup.
    enum class Misc
    {
        none,
        skipped,
        failed
    };
    Misc skipMisc()
    {
        if (startsWith ("<!--"))
        {
            // The whole opener is skipped first, so its own dashes cannot serve as the closing
            // ones: "<!-->" does not end a comment.
            p += 4;
            return skipPast ("-->") ? Misc::skipped : Misc::failed;
        }
        if (startsWith ("<?"))
        {
            p += 2;
            return skipPast ("?>") ? Misc::skipped : Misc::failed;
        }
        // Must come after the comment test, because "<!--" also begins with "<!". CDATA is left to
        // run, which accepts or refuses it depending on where it stands and on strict.
        if (startsWith ("<!") && !startsWith ("<![CDATA["))
        {
            declarationFound = true;
            return Misc::failed;
        }
        return Misc::none;
    }

    bool readName (juce::String& name)
    {
        auto start = p;
        while (!atEnd() && isNameChar (*p))
            ++p;
        if (p == start)
            return false;
        if (build)
        {
            name = juce::String::fromUTF8 (start, (int)(p - start));
            if (!juce::XmlElement::isValidXmlName (name))
                return false;
        }
        return true;
    }

    static bool namedEntityIs (const char* name, size_t length, const char* entity)
    {
        if (std::strlen (entity) != length)
            return false;
        // Ignores case, so "&AMP;" reads like "&amp;"; the entity argument must be in lower case.
        // The cast matters because tolower is undefined for negative char values.
        for (size_t i = 0; i < length; ++i)
            if (std::tolower ((unsigned char)name[i]) != entity[i])
                return false;
        return true;
    }

    // Appends the character an entity stands for (only when building); p is just after "&". Works on
    // the bytes alone: the measuring pass may see text that is not yet known to be UTF-8.
    bool readEntity (juce::String& out)
    {
        // Looks at no more than 16 bytes, so a stray "&" in a long text is refused at once instead
        // of causing a scan to the end. An entity body can thus have at most 15 bytes.
        auto semicolon =
            static_cast<const char*> (std::memchr (p, ';', (size_t)std::min<ptrdiff_t> (end - p, 16)));
        if (semicolon == nullptr)
            return false;
        auto name = p;
        auto length = (size_t)(semicolon - p);
        p = semicolon + 1;

        juce::juce_wchar character = 0;
        if (namedEntityIs (name, length, "amp"))
            character = '&';
        else if (namedEntityIs (name, length, "lt"))
            character = '<';
        else if (namedEntityIs (name, length, "gt"))
            character = '>';
        else if (namedEntityIs (name, length, "quot"))
            character = '"';
        else if (namedEntityIs (name, length, "apos"))
            character = '\'';
        else if (length >= 2 && name[0] == '#')
        {
            // For "&#x41;" the body is "#x41": i moves to 2, two digits remain, and the loop below
            // computes 4 * 16 + 1 = 65, the letter A. The limit of 8 digits keeps code far from
            // overflowing, in hex as in decimal.
            size_t i = 1;
            bool hex = name[1] == 'x' || name[1] == 'X';
            if (hex)
                ++i;
            auto digits = length - i;
            if (digits == 0 || digits > 8)
                return false;
            int64_t code = 0;
            for (; i < length; ++i)
            {
                auto c = (unsigned char)name[i];
                int digit = -1;
                if (c >= '0' && c <= '9')
                    digit = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    digit = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    digit = c - 'A' + 10;
                if (digit < 0)
                    return false;
                code = code * (hex ? 16 : 10) + digit;
            }
            // Character zero is refused, since it would end a juce::String in the middle of the
            // value.
            if (code <= 0)
                return false;
            // JUCE's reader takes any other number, and its writer escapes whatever a juce::String
            // holds, lone surrogates included: refusing them would make a preset that was just saved
            // unreadable. Surrogates are kept as written; numbers past the last code point become
            // U+FFFD.
            if (code > 0x10ffff)
                code = 0xfffd;
            character = (juce::juce_wchar)code;
        }
        else
            return false;
        if (build)
            out += juce::String::charToString (character);
        return true;
    }

    bool readQuoted (juce::String& value)
    {
        // Expects p at the opening quote. Only the same kind of quote ends the value, so the other
        // kind may stand inside it. Plain stretches are copied in one go and split at entities:
        // a&amp;b is built from the run "a", the character "&" and the run "b".
        auto quote = *p++;
        auto runStart = p;
        for (;;)
        {
            if (atEnd())
                return false;
            auto c = *p;
            if (c == quote || c == '&')
            {
                if (build)
                    value += juce::String::fromUTF8 (runStart, (int)(p - runStart));
                ++p;
                if (c == quote)
                    return true;
                if (!readEntity (value))
                    return false;
                // readEntity has moved p behind the semicolon, so the next plain run starts there
                // and the raw entity text is not copied.
                runStart = p;
                continue;
            }
            ++p;
        }
    }

    int addNode (Node node)
    {
        // In measure mode the -1 still gets pushed onto open by readStartTag, which keeps the
        // depth count right without storing any node.
        if (!build)
            return -1;
        nodes.push_back (std::move (node));
        return (int)nodes.size() - 1;
    }

    // At "<" + name: reads the start tag. Returns false on error.
    bool readStartTag()
    {
        ++p;
        Node node;
        if (!readName (node.tag))
            return false;
        node.parent = open.empty() ? -1 : open.back();

        // The element counts itself, so the root has depth 1, and a self-closing element counts as
        // well. maxDepth is updated before the limit is tested, so the depth that broke the limit
        // is recorded too.
        auto depth = (int)open.size() + 1;
        maxDepth = std::max (maxDepth, depth);
        if (depth > limit)
            return false;

        for (;;)
        {
            skipSpace();
            if (atEnd())
                return false;
            if (startsWith ("/>"))
            {
                // A self-closing element can have no children, so it is added as a node but not
                // opened.
                p += 2;
                addNode (std::move (node));
                return true;
            }
            if (*p == '>')
            {
                ++p;
                // The node is stored once its attributes are complete. Its children are read
                // later, so in nodes a parent precedes its children, which assemble depends on.
                auto index = addNode (std::move (node));
                open.push_back (index);
                return true;
            }
            juce::String attributeName, value;
            if (!readName (attributeName))
                return false;
            skipSpace();
            if (atEnd() || *p != '=')
                return false;
            ++p;
            skipSpace();
            if (atEnd() || (*p != '"' && *p != '\''))
                return false;
            if (!readQuoted (value))
                return false;
            if (build)
            {
                // An element with 256 attributes is accepted and one with 257 fails the whole
                // parse. The limit applies only when building, so measure may pass a text that
                // parse then refuses.
                if ((int)node.attributes.size() >= maxAttributesPerElement)
                    return false;
                node.attributes.emplace_back (std::move (attributeName), std::move (value));
            }
        }
    }

    bool readEndTag()
    {
        p += 2;
        juce::String name;
        if (!readName (name))
            return false;
        skipSpace();
        if (atEnd() || *p != '>')
            return false;
        ++p;
        if (open.empty())
            return false;
        // The test of build must come first: in measure mode open holds -1, which is no valid
        // index. Names are compared with their case, so <A></a> is an error when building and
        // passes when measuring.
        if (build && nodes[(size_t)open.back()].tag != name)
            return false;
        open.pop_back();
        return true;
    }

    // Character data is checked (entities must be known) but not kept: preset and settings trees
    // carry everything in attributes, and JUCE's single-line writer cannot write an element that
    // follows text inside an element that has children.
    bool readCharacterData()
    {
        while (!atEnd() && *p != '<')
        {
            // In strict mode this stops at "&" as well, so even an entity that stands for a blank
            // is refused between elements.
            if (strict && !isSpace (*p))
                return false;
            // The "&" is consumed by the increment, which leaves p where readEntity expects it.
            if (*p++ == '&')
            {
                juce::String ignored;
                if (!readEntity (ignored))
                    return false;
            }
        }
        return true;
    }

    // Drives one pass with open as an explicit stack, so deep nesting costs memory in a vector and
    // not call stack. Returns true only after one complete root element; empty text, blanks alone
    // and truncated text give false.
    bool run()
    {
        bool rootSeen = false;
        while (!atEnd())
        {
            if (open.empty())
            {
                // Outside the root: only blanks, comments and processing instructions.
                skipSpace();
                if (atEnd())
                    return rootSeen;
                if (rootSeen)
                {
                    // Comments and processing instructions may follow the root; anything else is
                    // ignored, as JUCE does, except by the strict reader.
                    if (!strict)
                        return true;
                    auto after = skipMisc();
                    if (after == Misc::skipped)
                        continue;
                    return false;
                }
                auto misc = skipMisc();
                if (misc == Misc::failed)
                    return false;
                if (misc == Misc::skipped)
                    continue;
                // What remains must be the start tag of the root: text, an end tag or CDATA ahead
                // of it is an error.
                if (*p != '<' || startsWith ("</") || startsWith ("<![CDATA["))
                    return false;
                if (!readStartTag())
                    return false;
                // Set as soon as the start tag is read, when the root may still be open. The next
                // turn tells the cases apart: a self-closing root leaves open empty and leads to
                // the branch for what follows the root.
                rootSeen = true;
                continue;
            }

            if (*p != '<')
            {
                if (!readCharacterData())
                    return false;
                continue;
            }
            if (startsWith ("<![CDATA["))
            {
                if (strict)
                    return false;
                p += 9;
                if (!skipPast ("]]>"))
                    return false;
                continue;
            }
            auto misc = skipMisc();
            if (misc == Misc::failed)
                return false;
            if (misc == Misc::skipped)
                continue;
            if (startsWith ("</"))
            {
                if (!readEndTag())
                    return false;
                continue;
            }
            if (!readStartTag())
                return false;
        }
        // Reached when the text ends inside the root or exactly behind its end tag. "<A><B/>"
        // leaves A in open and is refused.
        return rootSeen && open.empty();
    }

    // Nodes are in document order (parents before children), so walking them backwards and
    // prepending each to its parent restores every sibling order in linear time.
    std::unique_ptr<juce::XmlElement> assemble()
    {
        std::vector<std::unique_ptr<juce::XmlElement>> elements (nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            auto& node = nodes[i];
            elements[i] = std::make_unique<juce::XmlElement> (node.tag);
            // Each hasAttribute call searches the attributes set so far, so the work grows with
            // the square of their number; maxAttributesPerElement bounds it.
            for (auto& [attributeName, value] : node.attributes)
            {
                if (!elements[i]->hasAttribute (attributeName)) // the first of duplicates counts
                    elements[i]->setAttribute (attributeName, value);
                else if (strict)
                    return {}; // a repeated attribute is not well-formed
            }
        }
        // The decrement in the condition makes the loop run from the last node down to index 1 and
        // leave the root at 0 alone. With children A at 1 and B at 2, B is prepended first and A
        // then lands before it. The list must not be empty, or the index would wrap; parse checks
        // that.
        for (size_t i = nodes.size(); --i > 0;)
        {
            auto parent = nodes[i].parent;
            if (parent < 0)
                return {};
            // By now all descendants of node i are attached to it, since they have higher indices.
            // The release hands ownership to the parent element; whatever is not yet attached on
            // an early return is freed by the vector.
            elements[(size_t)parent]->prependChildElement (elements[i].release());
        }
        return std::move (elements[0]);
    }
};

//==============================================================================
bool isDefaultTarget (const juce::File& target)
{
    // Without the test for an empty File, an unavailable Default and an empty target could compare
    // as equal names.
    auto defaultFile = getDefaultPresetFile();
    return defaultFile != juce::File() &&
           platform::fileNamesEqual (target.getFullPathName(), defaultFile.getFullPathName());
}

juce::XmlElement* addExtra (juce::XmlElement& root, const juce::String& id, const juce::String& value)
{
    // Appends without looking for an existing entry. Callers must not add an id twice, because
    // findExtra returns the first match and would hide the later one.
    auto* extra = root.createNewChildElement (ids::extraElement);
    extra->setAttribute ("id", id);
    extra->setAttribute ("value", value);
    return extra;
}

// The first "EXTRA" child (tag ignoring case) whose id equals the identifier byte for byte.
const juce::XmlElement* findExtra (const juce::XmlElement& root, const juce::String& id)
{
    for (auto* child : root.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (ids::extraElement) &&
            child->getStringAttribute ("id") == id)
            return child;
    return nullptr;
}

std::unique_ptr<juce::XmlElement> loadDefaultTree()
{
    // Null covers every reason for having no usable Default: missing, not a regular file,
    // unreadable, or a different root tag. Callers treat them all as "nothing stored".
    auto file = getDefaultPresetFile();
    if (platform::pathKind (file) != platform::PathKind::regularFile)
        return {};
    auto tree = loadXmlFile (file);
    if (tree == nullptr || !tree->getTagName().equalsIgnoreCase (ids::stateType))
        return {};
    return tree;
}

juce::String roleSentence (int role)
{
    // decorateNoteWithRole recognises this exact wording in stored notes, so changing it would
    // leave the old sentences in place and put a new one before them.
    return "Saved in " + roleName (role) + " mode.";
}
} // namespace

//==============================================================================
const std::vector<ExtraValueKey>& extraValueKeys()
{
    // The order here is the order in which buildPresetXml writes the extras. The flag is
    // windowSize, set for the keys a saved Default must not take from the record. The static list
    // lives as long as the program, so pointers from findExtraValueKey stay valid.
    static const std::vector<ExtraValueKey> keys{
        { ids::windowWidth, true }, { ids::windowHeight, true },  { ids::analyserPanel, false },
        { ids::meterMode, false },  { ids::versionStamp, false },
    };
    return keys;
}

const ExtraValueKey* findExtraValueKey (const juce::String& id)
{
    for (auto& key : extraValueKeys())
        if (key.id == id)
            return &key;
    return nullptr;
}

bool isWindowStateKey (const juce::String& id)
{
    // The window width is not counted here; buildPresetXml tests for it separately.
    if (id == ids::windowHeight)
        return true;
    for (int i = 0; panelSwitchKey (i).isNotEmpty(); ++i)
        if (panelSwitchKey (i) == id)
            return true;
    return false;
}

//==============================================================================
int xmlNestingDepth (const void* data, size_t numBytes)
{
    // Accepts binary XML and plain XML text alike. INT_MAX, returned for text that is not UTF-8 or
    // holds a declaration, exceeds any usable limit, so a caller needs just the one comparison
    // with maxXmlNesting.
    if (data == nullptr || numBytes == 0)
        return 0;
    const char* text = static_cast<const char*> (data);
    size_t textBytes = numBytes;
    if (!binaryXmlText (data, numBytes, text, textBytes))
    {
        text = static_cast<const char*> (data);
        textBytes = numBytes;
    }
    // Text that is not UTF-8 is refused anyway; measuring it would only risk decoding it.
    if (!isShortestFormUtf8 (text, textBytes))
        return INT_MAX;
    return XmlReader (text, textBytes, false, INT_MAX).measure();
}

std::unique_ptr<juce::XmlElement> parseBinaryXml (const void* data, size_t numBytes)
{
    const char* text = nullptr;
    size_t textBytes = 0;
    if (!binaryXmlText (data, numBytes, text, textBytes) || textBytes == 0)
        return {};
    if (!isShortestFormUtf8 (text, textBytes))
        return {};
    // A first pass without building refuses text that is too deep, or has a declaration, before
    // any node is allocated. The second pass applies the same limit again while it builds.
    if (XmlReader (text, textBytes, false, INT_MAX).measure() > maxXmlNesting)
        return {};
    return XmlReader (text, textBytes, true, maxXmlNesting).parse();
}

std::unique_ptr<juce::XmlElement> parseXmlDocumentStrictly (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0 || numBytes > maxPresetFileBytes)
        return {};
    auto* text = static_cast<const char*> (data);
    // Unlike binary XML, this text must have no zero byte at all: it would otherwise be cut there,
    // and a cut file must not pass for a complete one.
    if (std::memchr (text, 0, numBytes) != nullptr || !isShortestFormUtf8 (text, numBytes))
        return {};
    if (XmlReader (text, numBytes, false, INT_MAX, true).measure() > maxXmlNesting)
        return {};
    return XmlReader (text, numBytes, true, maxXmlNesting, true).parse();
}

std::unique_ptr<juce::XmlElement> loadXmlFile (const juce::File& file)
{
    juce::MemoryBlock contents;
    // A missing file, a failed read, a file over the size limit and an empty one all end as null,
    // like a parse error. Plain XML text also gives null, although it passes the depth check,
    // because parseBinaryXml demands the binary header.
    if (file == juce::File() || platform::readRegularFile (file, contents, maxPresetFileBytes).failed() ||
        contents.getSize() == 0)
        return {};
    if (xmlNestingDepth (contents.getData(), contents.getSize()) > maxXmlNesting)
        return {};
    return parseBinaryXml (contents.getData(), contents.getSize());
}

bool parseFileNumber (const juce::String& text, double& value, bool textWithoutNumberIsZero)
{
    // The leading number, as JUCE reads one (text without one is 0), but bounded: longer numbers are
    // nothing any writer of ours produced, and the bound keeps the exponent small before any
    // conversion sees it. Decimal only: [+-] digits [. digits] [e [+-] digits].
    constexpr size_t maxNumberLength = 40;
    // Text behind the number is ignored, so "12.5 dB" gives 12.5. A refused number leaves value
    // unchanged, whereas text without any digits sets it to 0 whatever is returned.
    auto utf8 = text.trimStart().toStdString();
    const char* first = utf8.data();
    const char* last = first + utf8.size();
    const char* q = first;
    if (q < last && (*q == '+' || *q == '-'))
        ++q;
    // Compared as bytes: the text may start with any character, and an 8-bit String from a
    // non-ASCII byte asserts.
    const auto startsWithWord = [q, last] (const char* word)
    {
        // Setting bit 0x20 turns ASCII capitals into small letters, so word must be given in lower
        // case. As the sign is already skipped, "-INF" is caught too.
        for (size_t i = 0; word[i] != 0; ++i)
            if (q + i >= last || (q[i] | 0x20) != word[i])
                return false;
        return true;
    };
    if (startsWithWord ("nan") || startsWithWord ("inf"))
        return false;
    // Digits on both sides of the point are counted together, so ".5" and "5." are numbers while
    // "-." is text without one.
    int mantissaDigits = 0;
    while (q < last && *q >= '0' && *q <= '9')
        ++q, ++mantissaDigits;
    if (q < last && *q == '.')
    {
        ++q;
        while (q < last && *q >= '0' && *q <= '9')
            ++q, ++mantissaDigits;
    }
    if (mantissaDigits == 0)
    {
        value = 0.0;
        return textWithoutNumberIsZero;
    }
    if (q < last && (*q == 'e' || *q == 'E'))
    {
        // The exponent is tried on a separate pointer and taken only if a digit follows. In "3em"
        // q stays behind the 3, and the "em" counts as trailing text.
        auto e = q + 1;
        if (e < last && (*e == '+' || *e == '-'))
            ++e;
        if (e < last && *e >= '0' && *e <= '9')
        {
            while (e < last && *e >= '0' && *e <= '9')
                ++e;
            q = e;
        }
    }
    if ((size_t)(q - first) > maxNumberLength)
        return false;
    // Only the checked part is converted, with the classic locale so that the point is the decimal
    // sign everywhere. Something like "1e400" is short enough but too large for a double, and is
    // refused by the check below.
    std::istringstream in (std::string (first, q));
    in.imbue (std::locale::classic());
    double parsed = 0.0;
    in >> parsed;
    if (in.fail() || !std::isfinite (parsed))
        return false;
    value = parsed;
    return true;
}

//==============================================================================
int decimalsNeeded (double x)
{
    // Finds the fewest decimals, 0 to 6, that represent x within one millionth of its size, or -1
    // if 6 are not enough. For 0.25, one decimal gives 2.5 against 3 and fails; two give exactly
    // 25, so the result is 2. The tolerance is needed because steps arrive as floats: 0.1f is
    // about 0.1000000015 and must still count as one decimal.
    x = std::abs (x);
    if (x < 1e-12)
        return 0;
    for (int i = 0; i <= 6; ++i)
    {
        auto a = std::pow (10.0, i);
        auto r = std::round (a * x);
        if (r >= 1.0 && std::abs (a * x - r) / a <= x * 1e-6)
            return i;
    }
    return -1;
}

juce::String formatFixed (double x, int decimals)
{
    auto a = std::pow (10.0, decimals);
    auto y = std::round (a * x) / a;
    // Avoids a minus sign on zero: -0.004 with two decimals rounds to -0.0 and would be printed as
    // "-0.00".
    if (std::abs (y) < 0.5 / a)
        y = 0.0;
    // A fixed, classic-locale stream: the host's locale must not turn the point into a comma.
    std::ostringstream out;
    out.imbue (std::locale::classic());
    out.setf (std::ios_base::fixed);
    out.precision (decimals > 0 ? decimals : 0);
    out << y;
    return juce::String (out.str());
}

juce::String formatTrimmed (double x)
{
    auto text = formatFixed (x, 6);
    if (text.containsChar ('.'))
    {
        // The point stops the trimming, so zeros of the whole part survive: "10.000000" becomes
        // "10." and then "10", while "0.500000" becomes "0.5".
        text = text.trimCharactersAtEnd ("0");
        if (text.endsWithChar ('.'))
            text = text.dropLastCharacters (1);
    }
    return text;
}

juce::String formatParameterValue (float value, const juce::RangedAudioParameter& parameter)
{
    auto& range = parameter.getNormalisableRange();
    // Without a step there are no legal values to snap to, so up to six decimals are written.
    if (range.interval <= 0.0f)
        return formatTrimmed (value);
    auto snapped = range.snapToLegalValue (value);
    // Legal values are the start plus multiples of the interval, so both decide the decimals. An
    // interval of 1 from a start of 0.5 needs one decimal, although the interval alone needs none.
    // With an interval of 0.25 from -12, plain snapping turns 3.1 into 3 and the text is "3.00".
    auto d1 = decimalsNeeded (range.interval);
    auto d2 = decimalsNeeded (range.start);
    if (d1 < 0 || d2 < 0)
        return formatTrimmed (snapped);
    return formatFixed (snapped, std::max (d1, d2));
}

const juce::RangedAudioParameter* findRangedParameter (const juce::AudioProcessor& processor,
                                                       const juce::String& id)
{
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter))
            if (ranged->getParameterID() == id)
                return ranged;
    return nullptr;
}

juce::String mapLegacyParameterId (const juce::String& id)
{
    return id;
}

//==============================================================================
bool readPresetRecord (const juce::File& file, PresetRecord& record)
{
    if (file == juce::File() || platform::pathKind (file) != platform::PathKind::regularFile)
        return false;
    auto tree = loadXmlFile (file);
    if (tree == nullptr || tree->getTagName() != ids::stateType)
        return false;

    // Everything is collected in a separate record and moved over at the end, so the caller's
    // record is unchanged whenever this returns false.
    PresetRecord fresh;
    double format = 1.0;
    // The range test comes before the cast, since converting a double that does not fit is
    // undefined. A fraction is cut off; an unusable number leaves the default of PresetRecord.
    if (parseFileNumber (tree->getStringAttribute ("fmt", "1"), format) && std::abs (format) <= INT_MAX)
        fresh.fmt = (int32_t)format;
    // The file name decides. The name stored inside by buildPresetXml is not read back, so a
    // renamed file shows its new name.
    fresh.name = file.getFileNameWithoutExtension();

    for (auto* child : tree->getChildIterator())
    {
        auto& tag = child->getTagName();
        if (tag.equalsIgnoreCase (ids::paramElement))
        {
            auto id = mapLegacyParameterId (child->getStringAttribute ("id"));
            if (id.isEmpty() || !child->hasAttribute ("value"))
                continue;
            double value = 0.0;
            if (!parseFileNumber (child->getStringAttribute ("value"), value))
                continue;
            // A number such as 1e39 is finite as a double but beyond the range of float, so it is
            // tested again after narrowing. If an id occurs twice, the later value replaces the
            // earlier one.
            auto narrowed = (float)value;
            if (std::isfinite (narrowed))
                fresh.values[id] = narrowed;
        }
        else if (tag.equalsIgnoreCase (ids::extraElement))
        {
            auto id = child->getStringAttribute ("id");
            if (id == ids::versionCode)
                continue;
            if (id == ids::presetNote)
                fresh.note = child->getStringAttribute ("value");
            else if (id == ids::presetTags)
                fresh.tags = splitTags (child->getStringAttribute ("value"));
            else if (findExtraValueKey (id) != nullptr)
                fresh.extras[id] = child->getStringAttribute ("value");
        }
    }
    record = std::move (fresh);
    return true;
}

std::unique_ptr<juce::XmlElement> buildPresetXml (const juce::File& target, const PresetRecord& record,
                                                  const juce::AudioProcessor* processor)
{
    auto root = std::make_unique<juce::XmlElement> (ids::stateType);
    // The format written is 1 whatever record.fmt holds.
    root->setAttribute ("fmt", 1);

    for (auto& [id, value] : record.values)
    {
        // Infinity and NaN are left out altogether, so a later reader finds the parameter missing
        // rather than damaged.
        if (!std::isfinite (value))
            continue;
        auto* param = root->createNewChildElement (ids::paramElement);
        param->setAttribute ("id", id);
        // Without a processor, or for an id it does not know, the value is written as it is,
        // neither snapped nor shortened. Values of unknown parameters thus survive a save.
        if (auto* parameter = processor != nullptr ? findRangedParameter (*processor, id) : nullptr)
            param->setAttribute ("value", formatParameterValue (value, *parameter));
        else
            param->setAttribute ("value", (double)value);
    }

    addExtra (*root, ids::presetName, record.name);
    addExtra (*root, ids::presetNote, record.note);
    addExtra (*root, ids::presetTags, joinTags (record.tags));

    auto isDefault = isDefaultTarget (target);
    for (auto& key : extraValueKeys())
    {
        auto held = record.extras.find (key.id);
        if (held == record.extras.end())
            continue;
        // The Default keeps its own window size and window switches.
        if (isDefault && (key.windowSize || key.id == ids::windowWidth || isWindowStateKey (key.id)))
            continue;
        addExtra (*root, key.id, held->second);
    }
    addExtra (*root, ids::versionCode, versionCodeText);

    if (isDefault)
    {
        // The record's own window values were skipped above; these come from the Default file
        // still on disk, so the tree must be built before that file is overwritten. A height of 0
        // means none is stored, or none in range, and adds no entry.
        if (auto height = readDefaultWindowHeight(); height > 0)
            addExtra (*root, ids::windowHeight, juce::String (height));
        for (int i = 0; panelSwitchKey (i).isNotEmpty(); ++i)
            if (auto state = readDefaultPanelSwitch (i); state != -1)
                addExtra (*root, panelSwitchKey (i), state == 1 ? "2" : "1");
        // The width is copied as text, without being parsed or checked against a range.
        if (auto old = loadDefaultTree())
            if (auto* width = findExtra (*old, ids::windowWidth))
                addExtra (*root, ids::windowWidth, width->getStringAttribute ("value"));
    }
    return root;
}

bool writePresetRecord (const juce::File& target, const PresetRecord& record,
                        const juce::AudioProcessor* processor)
{
    // Targets outside the bank are refused before anything is built, created or written.
    if (target == juce::File() || !isInsideBank (target))
        return false;
    auto tree = buildPresetXml (target, record, processor);

    auto folder = target.getParentDirectory();
    if (folder == juce::File())
        return false;
    // A missing folder is created only after the tree has been built.
    if (!folder.exists() && createBankFolder (folder).failed())
        return false;
    return writeXmlAtomically (target, *tree);
}

//==============================================================================
juce::String roleName (int role)
{
    switch (role)
    {
        case 1:
            return "MID";
        case 2:
            return "SIDE";
        case 3:
            return "L";
        case 4:
            return "R";
        default:
            return "NONE";
    }
}

const juce::StringArray& roleSuffixes()
{
    // Must stay in step with roleName for roles 1 to 4: a role text absent from this list would be
    // appended to names but not stripped from them.
    static const juce::StringArray suffixes{ ids::roleSeparator + "MID", ids::roleSeparator + "SIDE",
                                             ids::roleSeparator + "L", ids::roleSeparator + "R" };
    return suffixes;
}

juce::String decorateNameWithRole (const juce::String& name, bool add, int role)
{
    auto n = name.trimEnd();
    // Repeats until a whole round cuts nothing, because removing one suffix may expose another
    // that stands earlier in the list. A name ending in the MID and then the L suffix loses L in
    // the first round and MID in the second. Each cut shortens the name, so the loop ends. Stacked
    // suffixes therefore collapse, and decorating twice gives the same result as once.
    for (bool cut = true; cut;)
    {
        cut = false;
        for (auto& suffix : roleSuffixes())
            if (n.endsWith (suffix))
            {
                n = n.dropLastCharacters (suffix.length()).trimEnd();
                cut = true;
            }
    }
    n = n.trim();
    // A name that consisted only of suffixes is empty by now and stays empty.
    if (add && role != 0 && n.isNotEmpty())
        return n + ids::roleSeparator + roleName (role);
    return n;
}

juce::String decorateNoteWithRole (const juce::String& note, bool add, int role)
{
    auto n = note.trim();
    // Leading role sentences are removed even when none is to be added. With role 2, "Saved in MID
    // mode. Warm" becomes "Saved in SIDE mode. Warm"; with add false it becomes "Warm".
    for (bool cut = true; cut;)
    {
        cut = false;
        for (int r = 1; r <= 4; ++r)
            if (auto sentence = roleSentence (r); n.startsWith (sentence))
            {
                n = n.substring (sentence.length()).trim();
                cut = true;
            }
    }
    if (!add || role == 0)
        return n;
    auto sentence = roleSentence (role);
    return n.isEmpty() ? sentence : sentence + " " + n;
}

//==============================================================================
juce::String panelSwitchKey (int index)
{
    // The empty string ends the loops in isWindowStateKey and buildPresetXml, so keys must occupy
    // consecutive indices from 0.
    return index == 0 ? ids::analyserPanel : juce::String();
}

int parseStoredSwitch (const juce::String& text)
{
    auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return -1;
    // The whole text must be a number (the C library's parse, independent of JUCE's lenient one).
    auto utf8 = trimmed.toStdString();
    std::istringstream in (utf8);
    in.imbue (std::locale::classic());
    double value = 0.0;
    in >> value;
    // The eof test refuses trailing text such as "2 x"; blanks were trimmed beforehand because a
    // trailing one would fail it too. "2.0" still counts as 2.
    if (in.fail() || !in.eof() || !std::isfinite (value))
        return -1;
    // Returns 1 for on, 0 for off and -1 for not stored. A stored "0" is neither of the two valid
    // values and also gives -1.
    if (value == 2.0)
        return 1;
    if (value == 1.0)
        return 0;
    return -1;
}

int readDefaultWindowHeight()
{
    auto tree = loadDefaultTree();
    if (tree == nullptr)
        return 0;
    auto* extra = findExtra (*tree, ids::windowHeight);
    if (extra == nullptr)
        return 0;
    double value = 0.0;
    // The bound of 1e9 keeps the conversion to int below within range.
    if (!parseFileNumber (extra->getStringAttribute ("value"), value) || std::abs (value) > 1e9)
        return 0;
    // Rounding comes before the range test: in the usual rounding mode 343.5 becomes 344 and is
    // accepted, while 2067.5 becomes 2068 and gives 0, the same answer as for no stored height.
    auto height = (int)std::nearbyint (value); // halves to even
    return height >= 344 && height <= 2067 ? height : 0;
}

int readDefaultPanelSwitch (int index)
{
    if (index != 0)
        return -1;
    auto tree = loadDefaultTree();
    if (tree == nullptr)
        return -1;
    auto* extra = findExtra (*tree, panelSwitchKey (index));
    return extra != nullptr ? parseStoredSwitch (extra->getStringAttribute ("value")) : -1;
}

bool storeDefaultWindowState (int height, const std::vector<bool>& switches)
{
    auto file = getDefaultPresetFile();
    if (file == juce::File())
        return false;

    // An existing Default is loaded and changed in place, so its parameters and other extras are
    // kept. Only when nothing exists at that path is a small file without parameters started.
    std::unique_ptr<juce::XmlElement> tree;
    if (platform::pathKind (file) != platform::PathKind::regularFile)
    {
        if (file.exists())
            return false; // a folder or something else in the Default's place stays untouched
        tree = std::make_unique<juce::XmlElement> (ids::stateType);
        tree->setAttribute ("fmt", 1);
        addExtra (
            *tree, ids::presetNote,
            "Window size only - no startup sound is stored here yet. Save over this preset to set one.");
    }
    else
    {
        tree = loadXmlFile (file);
        // A Default that cannot be read is left alone: replacing it with a fresh tree would lose
        // the sound it may hold.
        if (tree == nullptr || !tree->getTagName().equalsIgnoreCase (ids::stateType))
            return false;
    }

    // The height is stored without a range check; readDefaultWindowHeight applies the limits when
    // reading.
    setExtraValueInXml (*tree, ids::windowHeight, height);
    // An empty list leaves the stored switch as it is. Only the first entry is used, under the key
    // of index 0.
    if (!switches.empty())
        setExtraValueInXml (*tree, panelSwitchKey (0), switches.front() ? 2 : 1);

    auto folder = file.getParentDirectory();
    if (!folder.exists() && createBankFolder (folder).failed())
        return false;
    return writeXmlAtomically (file, *tree);
}

juce::String whyDefaultNotWritable (const juce::File& defaultFile)
{
    // Tested first because a folder also exists and would otherwise reach the later tests. The
    // lock is asked about only for a file that exists; whatever is left gets the general message.
    if (defaultFile.isDirectory())
        return "The Default is a folder. Remove it.";
    if (defaultFile == juce::File() || !defaultFile.exists())
        return "Cannot write the Default to the bank.";
    if (platform::isLocked (defaultFile))
        return "The Default is locked. Unlock it.";
    return "Cannot write the Default to the bank.";
}
